// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// An answer's body decoded: its Content-Type up to the first line break,
// then the body. Whatever the bytes, the text holds no lone surrogate; a
// Latin-1 body without a byte-order mark reads byte for byte.

#include "AnswerText.h"
#include "Promise.h"

#include <QStringConverter>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray contentType = lineEnd < 0 ? QByteArray() : input.first(lineEnd);
    const QByteArray body = lineEnd < 0 ? input : input.sliced(lineEnd + 1);
    const QString text = decodeBody(body, contentType);

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            promise(i + 1 < text.size() && text[i + 1].isLowSurrogate(), "a high surrogate alone");
            ++i;
        } else {
            promise(!c.isLowSurrogate(), "a low surrogate alone");
        }
    }
    const QByteArray label = contentType.toLower().trimmed();
    if ((label == "text/plain; charset=iso-8859-1" || label == "text/plain; charset=latin1")
        && !QStringConverter::encodingForData(body))
        promise(text == QString::fromLatin1(body), "ISO-8859-1 not read byte for byte");
    return 0;
}
