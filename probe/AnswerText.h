// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// Decodes the body of an answer: a byte-order mark wins, then the charset of
// contentType, then UTF-8. Malformed bytes become U+FFFD; an unknown charset
// is read as UTF-8.
QString decodeBody(const QByteArray &body, const QByteArray &contentType);
