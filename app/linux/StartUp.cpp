// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StartUp.h"

#include "OwnFrame.h"
#include "WindowSystem.h"

#include <csignal>

void StartUp::prepareProcess()
{
    // Children are reaped by the program: an ignored SIGCHLD, which a parent
    // may hand down, would reap them at once and free their process ids for
    // others while the program still signals them by those ids.
    signal(SIGCHLD, SIG_DFL);
}

StartUp::WindowChoice StartUp::chooseWindowSystem()
{
    const WindowSystem::Choice choice = WindowSystem::choose();
    return { choice.platform, choice.ownFrame };
}

std::unique_ptr<QWidget> StartUp::showMainWindow(QWidget &window, const WindowChoice &choice)
{
    if (!choice.ownFrame) {
        window.show();
        return nullptr;
    }
    auto frame = std::make_unique<OwnFrame>(&window);
    frame->show();
    return frame;
}
