// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WebAddress.h"

bool WebAddress::isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool WebAddress::isWebAddress(const QUrl &url)
{
    return url.isValid() && isWebScheme(url.scheme()) && !url.host().isEmpty();
}

QUrl WebAddress::withoutUserAndFragment(QUrl url)
{
    url.setUserInfo(QString());
    url.setFragment(QString());
    return url;
}
