// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Application.h"
#include "CommandLine.h"
#include "ReportCommand.h"
#include "StartUp.h"
#include "StyleManager.h"
#include "Terminal.h"
#include "Translation.h"
#include "Unit1.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace {

// The terminal's commands: one report, the help, the version. No window
// and no display: a QCoreApplication loads no platform.
int runInTerminal(const CommandLine &commandLine, int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Translation::install(app);
    switch (commandLine.action()) {
    case CommandLine::Action::Help:
        Terminal::write(Terminal::Stream::Output, commandLine.helpText());
        return 0;
    case CommandLine::Action::Version:
        Terminal::write(Terminal::Stream::Output, CommandLine::versionText() + u'\n');
        return 0;
    default:
        break;
    }
    ReportCommand command(commandLine.json() ? ReportCommand::Format::Json : ReportCommand::Format::Lines);
    command.setWatching(commandLine.watch());
    return command.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    StartUp::prepareProcess();

    QStringList words;
    for (int i = 0; i < argc; ++i)
        words.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine commandLine(words);
    if (commandLine.action() == CommandLine::Action::Refused) {
        // As the desktop's tools say it, with the status of sysexits.h's EX_USAGE.
        Terminal::write(
            Terminal::Stream::Error,
            QStringLiteral("varnoket: %1\nTry 'varnoket --help' for more information.\n").arg(commandLine.error()));
        return 64;
    }
    if (commandLine.action() != CommandLine::Action::Window)
        return runInTerminal(commandLine, argc, argv);

    // The platform is asked for on the command line that Qt reads, not in the
    // environment: the programs that this one starts (a browser) choose their own.
    const StartUp::WindowChoice windowSystem = StartUp::chooseWindowSystem();
    std::vector<char *> arguments(argv, argv + argc);
    char platformOption[] = "-platform";
    QByteArray platform = windowSystem.platform;
    if (!platform.isEmpty())
        arguments.insert(arguments.begin() + 1, { platformOption, platform.data() });
    int argumentCount = int(arguments.size());
    arguments.push_back(nullptr);

    // libcurl is loaded and set up by the first fetch, not here: see CurlLibrary.
    Application app(argumentCount, arguments.data());
    Translation::install(app);
    try {
        StyleManager::TrySetStyle(QStringLiteral("Tablet Light"), true);
        app.setTitle(QStringLiteral("Varnoket"));
        TForm1 Form1;
        const std::unique_ptr<QWidget> frame = StartUp::showMainWindow(Form1, windowSystem);
        return app.exec();
    } catch (...) {
        Application::showStartupError(std::current_exception());
        return 1;
    }
}
