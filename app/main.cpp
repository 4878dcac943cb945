// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Application.h"
#include "CommandLine.h"
#include "OwnFrame.h"
#include "ReportCommand.h"
#include "StyleManager.h"
#include "Translation.h"
#include "Unit1.h"
#include "WindowSystem.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
}

// The terminal's commands: one report, the help, the version. No window
// and no display: a QCoreApplication loads no platform.
int runInTerminal(const CommandLine &commandLine, int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Translation::install(app);
    switch (commandLine.action()) {
    case CommandLine::Action::Help:
        print(stdout, commandLine.helpText());
        return 0;
    case CommandLine::Action::Version:
        print(stdout, CommandLine::versionText() + u'\n');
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
    // Children are reaped by the program: an ignored SIGCHLD, which a parent
    // may hand down, would reap them at once and free their process ids for
    // others while the program still signals them by those ids.
    signal(SIGCHLD, SIG_DFL);

    QStringList words;
    for (int i = 0; i < argc; ++i)
        words.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine commandLine(words);
    if (commandLine.action() == CommandLine::Action::Refused) {
        // As the desktop's tools say it, with the status of sysexits.h's EX_USAGE.
        print(stderr, QStringLiteral("varnoket: %1\nTry 'varnoket --help' for more information.\n")
                          .arg(commandLine.error()));
        return 64;
    }
    if (commandLine.action() != CommandLine::Action::Window)
        return runInTerminal(commandLine, argc, argv);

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
    Translation::install(app);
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
