// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DesktopUrlHandler.h"

#include "WebAddress.h"

#include <QWidget>

#include <system_error>
#include <thread>

#include <windows.h>

#include <objbase.h>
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
    // The shell may wait for what it starts to be ready (up to a minute
    // under Wine) before it returns: it is asked on a thread of its own, so
    // that the window answers meanwhile. Its result was never shown.
    try {
        std::thread([owner, address] {
            const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
            ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            if (com)
                CoUninitialize();
        }).detach();
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}
