// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// What the program was asked to do: the window, when its command line names
// nothing of the program's own (Qt's options for windows, -platform or
// -style, are known and left to Qt), or one report in the terminal, or its
// help or version. Read before any application object exists: the window and
// the terminal's report each make the one they need.
class CommandLine
{
public:
    enum class Action { Window, Report, Help, Version, Refused };

    // arguments as main() has them, the program's name first.
    explicit CommandLine(const QStringList &arguments);

    Action action() const { return m_action; }
    bool json() const { return m_json; }
    bool watch() const { return m_watch; }
    // Why the command line was refused, in one line.
    QString error() const { return m_error; }
    QString helpText() const { return m_parser.helpText(); }
    static QString versionText();

private:
    QCommandLineParser m_parser;
    Action m_action = Action::Window;
    bool m_json = false;
    bool m_watch = false;
    QString m_error;
};
