// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "InternetOptions.h"

#include <QStringList>

#include <utility>

namespace {

// These run on the proxy lookup's worker, which may still be ending while
// the program ends: no QRegularExpression here, whose matching gives the
// thread a JIT stack that its end frees, at a moment when the program's end
// may have torn down what freeing it needs (a crash at exit under Wine).

// The entries of one of Internet Options' lists, apart by semicolons and blanks.
QStringList entries(const QString &list)
{
    QStringList found;
    QString entry;
    for (const QChar c : list) {
        if (c == u';' || c.isSpace()) {
            if (!entry.isEmpty())
                found.append(std::exchange(entry, QString()));
            continue;
        }
        entry.append(c);
    }
    if (!entry.isEmpty())
        found.append(entry);
    return found;
}

// Whether text matches pattern, whose * stands for any run of characters,
// without regard to case, as Internet Options' bypass list means it.
bool matchesWildcard(QStringView pattern, QStringView text)
{
    qsizetype p = 0, t = 0;
    qsizetype star = -1, resumeAt = 0; // the last *, and where text goes on after it
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resumeAt = t;
        } else if (p < pattern.size() && pattern[p].toCaseFolded() == text[t].toCaseFolded()) {
            ++p;
            ++t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++resumeAt;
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
        QString pattern = entry;
        if (const qsizetype scheme = pattern.indexOf(QLatin1String("://")); scheme >= 0)
            pattern = pattern.mid(scheme + 3);
        if (matchesWildcard(pattern, host))
            return true;
    }
    return false;
}
