// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QUrl>

// What counts as a web address wherever one comes from outside (a redirect,
// a sign-in page a portal names, the link handed to the browser), and how
// it is taken.
class WebAddress
{
public:
    // An http or https address with a host.
    static bool isWebAddress(const QUrl &url);
    // Whether scheme is http or https, as a web address's is.
    static bool isWebScheme(const QString &scheme);
    // url as it is followed, shown and opened: without a user part, which
    // would make "http://site@elsewhere/" read as the site, and without a
    // fragment, which is no request's.
    static QUrl withoutUserAndFragment(QUrl url);
};
