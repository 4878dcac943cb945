// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One hop's answer as libcurl hands it over: the first byte sets the body's
// bound (1 to 256 bytes), then header lines up to a NUL byte, then the body,
// handed on in pieces of up to 7 bytes. Only the first line of the last
// block may make it a redirect; any other answer's body is kept up to the
// bound and no further.

#include "AnswerReading.h"
#include "Promise.h"

#include <cstdint>

namespace {

// What the block's first line says: a status line of a 3xx.
bool isRedirectStatus(QByteArrayView line)
{
    const qsizetype space = line.indexOf(' ');
    return line.startsWith("HTTP/") && space >= 0 && space + 1 < line.size() && line[space + 1] == '3';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    AnswerReading reading;
    reading.maxBodyBytes = qsizetype(data[0]) + 1;
    const QByteArrayView input(data + 1, qsizetype(size - 1));
    const qsizetype headersEnd = input.indexOf('\0');
    QByteArrayView headers = headersEnd < 0 ? input : input.first(headersEnd);
    const QByteArrayView body = headersEnd < 0 ? QByteArrayView() : input.sliced(headersEnd + 1);

    bool redirect = false;
    bool blockStart = true;
    while (!headers.isEmpty()) {
        const qsizetype lineEnd = headers.indexOf('\n');
        const QByteArrayView line = lineEnd < 0 ? headers : headers.first(lineEnd + 1);
        headers = headers.sliced(line.size());
        noteHeaderLine(reading, line);
        if (line == "\n" || line == "\r\n") {
            blockStart = true;
            continue;
        }
        if (blockStart)
            redirect = isRedirectStatus(line);
        blockStart = false;
    }
    promise(reading.redirecting == redirect, "a redirect told by another line than its status line");

    bool refused = false;
    for (QByteArrayView rest = body; !rest.isEmpty() && !refused;) {
        const QByteArrayView piece = rest.first(std::min<qsizetype>(7, rest.size()));
        rest = rest.sliced(piece.size());
        refused = !noteBodyBytes(reading, piece);
    }
    if (redirect) {
        promise(reading.body.isEmpty() && !refused, "a redirect's body kept");
        return 0;
    }
    const bool over = body.size() > reading.maxBodyBytes;
    promise(reading.tooLarge == over && refused == over, "a body over its bound not refused, or one within it");
    promise(reading.body == body.first(std::min(body.size(), reading.maxBodyBytes)),
            "the body kept is not the answer's first bytes");
    return 0;
}
