// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AnswerText.h"

#include "UniqueHandle.h"

#include <QByteArrayList>
#include <QStringConverter>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

QByteArray charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (!trimmed.toLower().startsWith("charset="))
            continue;
        QByteArray value = trimmed.mid(8).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return {};
}

// Sites label GBK pages gb2312; GB18030 is the superset that reads them all.
QByteArray iconvName(const QByteArray &charset)
{
    if (charset == "gb2312" || charset == "gbk" || charset == "x-gbk")
        return "GB18030";
    return charset;
}

// Text from UTF-8 bytes that are the whole text: a character cut off at the
// end is malformed, and a byte-order mark still there is content (the
// encoding's own mark has been taken off before), so it is kept.
QString utf8Text(QByteArrayView utf8)
{
    return QStringDecoder(QStringConverter::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom)
        .decode(utf8);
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

// Converts with iconv, replacing each unit it cannot read with U+FFFD. iconv,
// not Qt: Qt's ICU decoder turns some bad bytes of GBK into private-use
// characters (U+F8F5), and its UTF-16 decoder lets lone surrogates through.
bool decodeWithIconv(QByteArrayView bytes, const QByteArray &charset, QString &text)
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

qsizetype byteOrderMarkSize(QStringConverter::Encoding encoding)
{
    switch (encoding) {
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
        return 2;
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return 4;
    default:
        return 3;
    }
}

} // namespace

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    // A byte-order mark names the encoding, whatever the header says; it is the
    // encoding's signature, not text, so it goes, the first one alone.
    QByteArray charset = charsetOf(contentType);
    QByteArrayView bytes = body;
    if (const auto marked = QStringConverter::encodingForData(body)) {
        charset = QByteArray(QStringConverter::nameForEncoding(*marked)).toLower();
        bytes = bytes.sliced(byteOrderMarkSize(*marked));
    }

    QString text;
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8" || !decodeWithIconv(bytes, charset, text))
        text = utf8Text(bytes);
    return text;
}
