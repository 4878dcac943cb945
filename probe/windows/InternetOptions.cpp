// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "InternetOptions.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The entries of one of Internet Options' lists. Made afresh each time, not
// kept in a static: a proxy lookup may still run on its worker while the
// program ends.
QStringList entries(const QString &list)
{
    return list.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
}

QString withScheme(const QString &address, const char *scheme)
{
    return address.contains(QLatin1String("://")) ? address : QLatin1String(scheme) + address;
}

} // namespace

QString InternetOptions::proxyFor(const QString &list, const QString &scheme)
{
    QString any;
    QString socks;
    for (const QString &entry : entries(list)) {
        const qsizetype equals = entry.indexOf(u'=');
        if (equals < 0) {
            if (any.isEmpty())
                any = entry;
            continue;
        }
        const QString kind = entry.left(equals).toLower();
        const QString address = entry.mid(equals + 1);
        if (address.isEmpty())
            continue;
        if (kind == scheme)
            return withScheme(address, "http://");
        if (kind == QLatin1String("socks") && socks.isEmpty())
            socks = address;
    }
    if (!any.isEmpty())
        return withScheme(any, "http://");
    if (!socks.isEmpty())
        return withScheme(socks, "socks4://");
    return QString();
}

bool InternetOptions::bypasses(const QString &bypassList, const QString &host)
{
    for (const QString &entry : entries(bypassList)) {
        if (entry.compare(QLatin1String("<local>"), Qt::CaseInsensitive) == 0) {
            if (!host.contains(u'.') && !host.contains(u':'))
                return true;
            continue;
        }
        QString pattern = entry;
        if (const qsizetype scheme = pattern.indexOf(QLatin1String("://")); scheme >= 0)
            pattern = pattern.mid(scheme + 3);
        const QRegularExpression wildcard(QRegularExpression::wildcardToRegularExpression(pattern),
                                          QRegularExpression::CaseInsensitiveOption);
        if (wildcard.match(host).hasMatch())
            return true;
    }
    return false;
}
