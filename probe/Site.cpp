// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Site.h"

// The host compiled into the program is the default for both address builders, which put it into
// plain http addresses; callers can pass another.
QString SiteHost()
{
    return QStringLiteral(VARNOKET_SITE_HOST);
}

QString addressReportUrl(const QString &siteHost)
{
    return QStringLiteral("http://") + siteHost + QStringLiteral("/Data/IP/ip.asp");
}

QString siteLinkUrl(const QString &version, const QString &siteHost)
{
    return QStringLiteral("http://") + siteHost + QStringLiteral("/?qq=Kestrune") + version;
}
