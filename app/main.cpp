// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Application.h"
#include "OwnFrame.h"
#include "StyleManager.h"
#include "Unit1.h"
#include "WindowSystem.h"

#include <csignal>
#include <memory>
#include <vector>

int main(int argc, char *argv[])
{
    // Children are reaped by the program: an ignored SIGCHLD, which a parent
    // may hand down, would reap them at once and free their process ids for
    // others while the program still signals them by those ids.
    signal(SIGCHLD, SIG_DFL);

    // The platform is asked for on the command line that Qt reads, not in the
    // environment: the programs that this one starts (a browser) choose their own.
    const WindowSystem::Choice windowSystem = WindowSystem::choose();
    std::vector<char *> arguments(argv, argv + argc);
    char platformOption[] = "-platform";
    QByteArray platform = windowSystem.platform;
    if (!platform.isEmpty())
        arguments.insert(arguments.begin() + 1, { platformOption, platform.data() });
    int argumentCount = int(arguments.size());
    arguments.push_back(nullptr);

    // libcurl is loaded and set up by the first fetch, not here: see CurlLibrary.
    Application app(argumentCount, arguments.data());
    try {
        StyleManager::TrySetStyle(QStringLiteral("Tablet Light"), true);
        app.setTitle(QStringLiteral("Varnoket"));
        TForm1 Form1;
        std::unique_ptr<OwnFrame> frame;
        if (windowSystem.ownFrame)
            frame = std::make_unique<OwnFrame>(&Form1);
        frame ? frame->show() : Form1.show();
        return app.exec();
    } catch (...) {
        Application::showStartupError(std::current_exception());
        return 1;
    }
}
