// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StartUp.h"

#include <QWidget>

void StartUp::prepareProcess()
{
    // Nothing: the program starts no child that could inherit its state.
}

StartUp::WindowChoice StartUp::chooseWindowSystem()
{
    // Qt's one platform on Windows; the system draws the window's frame.
    return {};
}

std::unique_ptr<QWidget> StartUp::showMainWindow(QWidget &window, const WindowChoice &)
{
    window.show();
    return nullptr;
}
