// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Converts bytes in charset (a Content-Type's label, in lower case) to text,
// each unit that is no character of it as U+FFFD, by the platform's own
// converters (iconv on Linux, the code pages on Windows); false when they
// know no such charset.
bool decodeCharset(QByteArrayView bytes, const QByteArray &charset, QString &text);
