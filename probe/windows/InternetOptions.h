// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Internet Options' proxy lists, as WinHTTP hands them over, read into what
// libcurl takes.
namespace InternetOptions {

// The proxy for a URL of scheme ("http", "https") from a list in Internet
// Options' syntax, "host:port" or "http=host:port;https=host:port;
// socks=host:port" (entries separated by ";" or blanks), in libcurl's
// syntax ("http://host:port"); empty when the list names none. An entry for
// the scheme wins over one for all, which wins over "socks" (SOCKS version 4).
QString proxyFor(const QString &list, const QString &scheme);

// Whether host is in a bypass list: names and addresses with "*" for any
// text, case-insensitive, a scheme before one ignored, and "<local>" for
// every name without a dot.
bool bypasses(const QString &bypassList, const QString &host);

} // namespace InternetOptions
