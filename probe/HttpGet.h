// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class ReportRun;

// Bounds of one report's waits, so that a dead or slow server, or proxy
// settings that never answer, end in an error.
struct HttpLimits
{
    std::chrono::milliseconds proxyLookup { 10'000 }; // a PAC file's download and its script included
    std::chrono::milliseconds connect { 10'000 }; // name lookup included
    std::chrono::milliseconds total { 30'000 }; // the whole report: the proxy lookup and redirects included
    // An address is a few bytes; a page much larger than an error page is
    // refused, as the window's text view could not show it and stay quick.
    qsizetype maxBodyBytes = 8 * 1024;
    long maxRedirects = 5;
};

// What a GET ended in: the status and the body of the last answer, and where
// that answer sent the client on, when the redirect was not followed.
struct HttpAnswer
{
    long status = 0;
    QString text; // the body, decoded; only its first maxBodyBytes when tooLarge
    bool tooLarge = false; // the body was larger than the bound: text is not the whole answer
    QUrl redirectNotFollowed; // without its user part and fragment
    QUrl url; // of the page that answered: the last redirect's target, or the address asked
};

// Whether a redirect is followed: from the address first asked (whatever
// the hops in between were) to the next one.
using RedirectPolicy = std::function<bool(const QUrl &first, const QUrl &to)>;

// One synchronous GET of url, through the proxy the desktop names for it. Returns
// the body, whatever the status, decoded to text and otherwise unchanged.
// Throws Error with a readable message when the transfer fails.
QString HttpGetText(const QString &url, const HttpLimits &limits = HttpLimits());
// The same as one step of a report: the proxy and the bounds are the run's,
// and cancelling the run ends the transfer at once.
QString HttpGetText(const QString &url, ReportRun &run);
// The same, with the status; a redirect that follow refuses ends the GET with
// that answer. A redirect without a usable Location, or to another protocol
// than http and https, is an error. A body over the bound ends the GET with
// its first bytes and tooLarge, for the caller to judge; a redirect's
// transfer ends at its headers, whatever its body does.
HttpAnswer HttpGet(const QString &url, ReportRun &run, const RedirectPolicy &follow);

// Which addresses of the site's name a GET may connect to.
enum class AddressFamily { Any, IPv4, IPv6 };

// One GET of several at once: its answer, or why it has none.
struct HttpOutcome
{
    std::optional<HttpAnswer> answer;
    std::optional<Error> failure;
    // The failure: the site's name has no address of the family asked (of
    // any, asked for any); a refused or unreachable address is not this.
    bool nameHasNoAddress = false;
};

// HttpGet() over each of families at once, on the same multi handle, each
// under the run's bounds: an outcome for each, in their order. Once one has
// its answer, the others are given grace more, then given up on. Throws only
// what ends them all: a cancelled run.
std::vector<HttpOutcome> HttpGetOverEach(const QString &url, ReportRun &run, const RedirectPolicy &follow,
                                         const std::vector<AddressFamily> &families,
                                         std::chrono::milliseconds grace = std::chrono::seconds(3));

// Loads libcurl and makes what fetches on this thread keep from one to the
// next, ahead of the first; throws Error when libcurl cannot be loaded.
void prepareHttpGet();
