// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <memory>

// What the terminal's commands need of the place they were started from
// (app/linux/: standard output and error, and the signals; app/windows/: the
// console it was started from or the pipe it was given, and the console's
// Ctrl-C, Ctrl-Break and close).
class Terminal : public QObject
{
    Q_OBJECT

public:
    explicit Terminal(QObject *parent = nullptr);
    ~Terminal() override;

    enum class Stream { Output, Error };
    enum class Written { All, ReaderGone, Failed };

    // Writes all of text: as the console's own text to a console, as UTF-8
    // to a pipe or a file. ReaderGone when the reader has closed its end
    // (| head -1); on Failed, why says the system's reason.
    static Written write(Stream stream, const QString &text, QString *why = nullptr);

    // Whether standard output is a terminal, which takes control characters
    // for commands of its own.
    static bool outputIsTerminal();

    // From now on, the ways a user ends a command (Ctrl-C and its kin) end
    // it through endRequested(), in the event loop, instead of at once. One
    // that the program was started to ignore (nohup's SIGHUP) stays ignored.
    // Called before any other thread starts, which takes what it sets.
    void catchEndings();

    // After an ending that endRequested() told, once the command has cleaned
    // up (its report and helper stopped): ends the program as that ending
    // would have ended it at once, so that whoever started it learns how (a
    // shell, that its user interrupted it: the script stops there). Returns
    // only where the platform has no such way; the status is then the exit
    // status to end with.
    void endAsRequested(int status);

    // From now on, a reader of standard output that goes away (a pipe's,
    // | head -4) is told by readerGone() at once, even while nothing is
    // written; a terminal's or a file's never goes.
    void followReader();

signals:
    // The exit status the ending gives: 128 and the signal's number.
    void endRequested(int status);
    void readerGone();

private:
    struct Catcher;
    std::unique_ptr<Catcher> m_catcher;
};
