// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Winsock before windows.h, which would bring in its older version.
#include <winsock2.h>

#include <windows.h>

// The system's own words for an error code (WinINet's and WinHTTP's codes
// included), trimmed of the line break and full stop it ends with; the
// code in hexadecimal when the system has none.
inline QString systemMessage(DWORD code, const wchar_t *module = nullptr)
{
    wchar_t *text = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    HMODULE source = module ? GetModuleHandleW(module) : nullptr;
    if (source)
        flags |= FORMAT_MESSAGE_FROM_HMODULE;
    const DWORD length = FormatMessageW(flags, source, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, int(length)) : QString();
    LocalFree(text);
    while (!message.isEmpty() && (message.back().isSpace() || message.back() == u'.' || message.back() < u' '))
        message.chop(1);
    if (message.isEmpty())
        message = QStringLiteral("error %1").arg(code, 8, 16, QLatin1Char('0')).toUpper();
    return message;
}
