// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CharsetDecoder.h"

#include "AnswerText.h"
#include "UniqueHandle.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// Sites label GBK pages gb2312; GB18030 is the superset that reads them all.
QByteArray iconvName(const QByteArray &charset)
{
    if (charset == "gb2312" || charset == "gbk" || charset == "x-gbk")
        return "GB18030";
    return charset;
}

// The size of the smallest piece of text in charset, which a decoder that
// meets a bad one must step over as a whole to stay in step: what one more
// letter adds when iconv writes it, so that every label iconv knows for
// UTF-16, UCS-2, UTF-32 or UCS-4 (byte order named or not) is covered.
size_t unitSize(const QByteArray &charset)
{
    const iconv_t encoder = iconv_open(charset.constData(), "UTF-8");
    if (encoder == iconv_t(-1))
        return 1;
    const UniqueHandle<void, iconv_close> closer(encoder);
    const auto encodedSize = [&](QByteArray letters) {
        iconv(encoder, nullptr, nullptr, nullptr, nullptr);
        char out[32];
        char *in = letters.data();
        char *next = out;
        size_t inLeft = size_t(letters.size());
        size_t outLeft = sizeof out;
        if (iconv(encoder, &in, &inLeft, &next, &outLeft) == size_t(-1))
            return size_t(0);
        return sizeof out - outLeft;
    };
    const size_t one = encodedSize("A");
    const size_t two = encodedSize("AA");
    return two > one ? two - one : 1;
}

// Writes out what a decoder holds back: glibc's decoders for Vietnamese and
// Hebrew keep the last letter until they know that no combining mark follows.
void flushConverter(iconv_t converter, QByteArray &utf8)
{
    char held[64];
    char *out = held;
    size_t outLeft = sizeof held;
    iconv(converter, nullptr, nullptr, &out, &outLeft);
    utf8.append(held, qsizetype(sizeof held - outLeft));
}

} // namespace

// iconv, not Qt: Qt's ICU decoder turns some bad bytes of GBK into
// private-use characters (U+F8F5), and its UTF-16 decoder lets lone
// surrogates through.
bool decodeCharset(QByteArrayView bytes, const QByteArray &charset, QString &text)
{
    const QByteArray name = iconvName(charset);
    const iconv_t converter = iconv_open("UTF-8", name.constData());
    if (converter == iconv_t(-1))
        return false;
    const UniqueHandle<void, iconv_close> closer(converter);

    // U+FFFD in UTF-8; constant data, which exit() cannot destroy under a running report.
    constexpr char replacement[] = "\xEF\xBF\xBD";
    const size_t unit = unitSize(name);
    QByteArray utf8;
    QByteArray chunk(4096, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        char *out = chunk.data();
        size_t outLeft = size_t(chunk.size());
        const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        utf8.append(chunk.constData(), chunk.size() - qsizetype(outLeft));
        const int failure = errno;
        if (result != size_t(-1) || failure == E2BIG)
            continue;
        // EILSEQ: a unit that is no character; EINVAL: a character cut off at
        // the end. What came before it is written first, in its place.
        flushConverter(converter, utf8);
        utf8.append(replacement);
        if (failure == EINVAL)
            break;
        const size_t skipped = std::min(unit, inLeft);
        in += skipped;
        inLeft -= skipped;
    }
    flushConverter(converter, utf8);
    text = utf8Text(utf8);
    return true;
}
