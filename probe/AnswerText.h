// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// Decodes the body of an answer: a byte-order mark wins, then the charset of
// contentType, then UTF-8. Malformed bytes become U+FFFD; an unknown charset
// is read as UTF-8.
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

// Text from UTF-8 bytes that are the whole text: a character cut off at the
// end is malformed, and a byte-order mark still there is content (the
// encoding's own mark has been taken off before), so it is kept.
QString utf8Text(QByteArrayView utf8);
