// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AnswerReading.h"

#include "Error.h"
#include "TransferError.h"
#include "WebAddress.h"

#include <QCoreApplication>

#include <algorithm>

bool noteHeaderLine(AnswerReading &reading, QByteArrayView line)
{
    if (line == "\r\n" || line == "\n") {
        reading.inHeaders = false;
        reading.atBlockStart = true;
        reading.redirectRead = reading.redirecting;
        return !reading.redirectRead;
    }
    if (!reading.atBlockStart)
        return true;
    reading.atBlockStart = false;
    reading.inHeaders = true;
    const qsizetype space = line.indexOf(' ');
    reading.redirecting = line.startsWith("HTTP/") && space > 0 && line.size() > space + 1 && line[space + 1] == '3';
    return true;
}

bool noteBodyBytes(AnswerReading &reading, QByteArrayView bytes)
{
    if (reading.redirecting)
        return true;
    // The first bytes up to the bound are kept, so that a page larger than
    // any answer (a network's sign-in page) can still be told for what it is.
    const qsizetype room = reading.maxBodyBytes - reading.body.size();
    reading.body.append(bytes.first(std::min(room, bytes.size())));
    if (bytes.size() > room) {
        reading.tooLarge = true;
        return false;
    }
    return true;
}

QUrl redirectTarget(QByteArrayView location, const QString &url, long status)
{
    const QUrl to = WebAddress::withoutUserAndFragment(QUrl::fromEncoded(location.toByteArray()));
    const auto withoutAddress = [&] {
        return Error(
            QCoreApplication::translate("Report", "网站的重定向没有可用的地址"),
            QStringLiteral("The answer of %1 is a redirect (%2) without a usable Location").arg(url).arg(status));
    };
    if (to.isEmpty() || !to.isValid())
        throw withoutAddress();
    if (WebAddress::isWebAddress(to))
        return to;
    if (WebAddress::isWebScheme(to.scheme()))
        throw withoutAddress();
    throw Error(TransferError::sentence(CURLE_UNSUPPORTED_PROTOCOL, false),
                QStringLiteral("The answer of %1 redirects to the protocol \"%2\", which is not supported")
                    .arg(url, to.scheme().left(32)));
}
