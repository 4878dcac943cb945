// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A redirect's Location, as libcurl resolved it, from the address page.
// Where it is followed to is the address judged, whatever parses it next.

#include "AnswerReading.h"
#include "CaptivePortal.h"
#include "Error.h"
#include "Promise.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString url = QStringLiteral("http://127.0.0.1:18080/Data/IP/ip.asp");
    static const QUrl first(url);
    QUrl to;
    try {
        to = redirectTarget(QByteArrayView(data, qsizetype(size)), url, 302);
    } catch (const Error &) {
        return 0;
    }
    promise(to.scheme() == QLatin1String("http") || to.scheme() == QLatin1String("https"),
            "a redirect to another protocol than the web's");
    promise(!to.host().isEmpty(), "a redirect without a host");
    promise(to.userInfo().isEmpty() && !to.hasFragment(), "a redirect with a user part or fragment");
    // The next hop asks for the encoded form: it must name the same host.
    const QUrl asked = QUrl::fromEncoded(to.toEncoded());
    promise(asked.host() == to.host() && asked.userInfo().isEmpty(), "the address asked is not the one judged");
    promise(CaptivePortal::isFollowed(first, to) == CaptivePortal::isFollowed(first, asked),
            "a redirect followed or not by how it is written");
    return 0;
}
