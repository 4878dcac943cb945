// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP for a terminal's command: taken in the event
// loop, so that the command can stop its report and its helper first, and
// then die of the signal that came, as the shell that started it expects (a
// script interrupted by Ctrl-C then stops too). A signal that was ignored when
// the program started (nohup's SIGHUP) stays ignored. Made before any other
// thread starts, which takes the mask it sets.
class EndingSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndingSignals(QObject *parent = nullptr);
    ~EndingSignals() override;

    // Ends the program by signal, with its default disposition: never returns.
    [[noreturn]] static void dieOf(int signal);

Q_SIGNALS:
    // One of the signals has come; the first of them, should several have.
    void arrived(int signal);

private:
    void take();

    sigset_t m_taken;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
