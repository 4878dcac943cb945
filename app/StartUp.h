// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

#include <memory>

class QWidget;

// What start-up asks of the platform (app/linux/, app/windows/): the
// process's own state, the window system, and the frame the window is shown
// in.
namespace StartUp {

// Before anything else, the process as the program needs it.
void prepareProcess();

// The window system to show the window on, decided before the application
// object exists.
struct WindowChoice
{
    QByteArray platform; // for Qt's -platform; empty to leave Qt's own choice
    bool ownFrame = false; // the window needs a frame of the program's own
};
WindowChoice chooseWindowSystem();

// Shows window as choice says; what holds the window (a frame of the
// program's own) is returned, to live as long as the window, or null.
std::unique_ptr<QWidget> showMainWindow(QWidget &window, const WindowChoice &choice);

} // namespace StartUp
