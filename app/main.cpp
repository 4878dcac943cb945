// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Application.h"
#include "StyleManager.h"
#include "Unit1.h"
#include "WindowSystem.h"

int main(int argc, char *argv[])
{
    WindowSystem::choose();
    // libcurl is loaded and set up by the first fetch, not here: see CurlLibrary.
    Application app(argc, argv);
    try {
        StyleManager::TrySetStyle(QStringLiteral("Tablet Light"), true);
        app.setTitle(QStringLiteral("Varnoket"));
        TForm1 Form1;
        Form1.show();
        return app.exec();
    } catch (...) {
        Application::showStartupError(std::current_exception());
        return 1;
    }
}
