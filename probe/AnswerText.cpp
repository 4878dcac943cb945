// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AnswerText.h"

#include "CharsetDecoder.h"

#include <QByteArrayList>
#include <QStringConverter>
#include <QStringDecoder>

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

QString utf8Text(QByteArrayView utf8)
{
    return QStringDecoder(QStringConverter::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom)
        .decode(utf8);
}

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
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8" || !decodeCharset(bytes, charset, text))
        text = utf8Text(bytes);
    return text;
}
