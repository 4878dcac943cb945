// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QUrl>

// Hands a web address to the desktop, which opens it in the user's default
// browser: on Linux its URL handler (xdg-open), started directly, never
// through a shell, and with nothing of the program's but standard input,
// output and error and no signal state of its own (see ChildProcess), so no
// connection of a report can outlive the program in a browser; each handler
// is reaped when it ends. On Windows the shell's ShellExecuteW.
class DesktopUrlHandler : public QObject
{
    Q_OBJECT

public:
    explicit DesktopUrlHandler(QObject *parent = nullptr);

    // http and https only; false when the handler cannot be started.
    bool open(const QUrl &url);
};
