// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DesktopUrlHandler.h"

#include "WebAddress.h"

#include <QWidget>

#include <windows.h>

#include <shellapi.h>

DesktopUrlHandler::DesktopUrlHandler(QObject *parent)
    : QObject(parent)
{ }

bool DesktopUrlHandler::open(const QUrl &url)
{
    // Nothing but a web address reaches the shell: it would run a program
    // or open a file by any other name.
    if (!WebAddress::isWebAddress(url))
        return false;
    const std::wstring address = QString::fromUtf8(url.toEncoded()).toStdWString();
    const auto *window = qobject_cast<const QWidget *>(parent());
    const HWND owner = window ? reinterpret_cast<HWND>(window->window()->winId()) : nullptr;
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Above 32 means it was handed on.
    return result > 32;
}
