// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "InternetOptions.h"

#include <QStringList>

// These run on the proxy lookup's worker, a thread of the standard library
// that may still be ending while the program does: no QRegularExpression
// here, whose per-thread JIT stack Qt frees when such a thread has ended,
// and which then crashed the program on its way out now and then.

namespace {

// The entries of one of Internet Options' lists.
QStringList entries(const QString &list)
{
    QString blanks = list;
    blanks.replace(u';', u' ');
    return blanks.simplified().split(u' ', Qt::SkipEmptyParts);
}

// Whether text is pattern, where "*" stands for any text (none included),
// case-insensitive: on a mismatch the last "*" takes one character more.
bool matchesWildcard(QStringView pattern, QStringView text)
{
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype star = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            starText = t;
        } else if (p < pattern.size() && pattern[p].toCaseFolded() == text[t].toCaseFolded()) {
            ++p;
            ++t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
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
        QStringView pattern = entry;
        if (const qsizetype scheme = pattern.indexOf(QLatin1String("://")); scheme >= 0)
            pattern = pattern.mid(scheme + 3);
        if (matchesWildcard(pattern, host))
            return true;
    }
    return false;
}
