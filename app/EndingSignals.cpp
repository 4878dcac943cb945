// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EndingSignals.h"

#include <QSocketNotifier>

#include <cstdlib>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

EndingSignals::EndingSignals(QObject *parent)
    : QObject(parent)
{
    sigemptyset(&m_taken);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
        // Blocked, an ignored signal would still be queued for the
        // descriptor: one that the parent ignores is left as it is.
        struct sigaction current
        {
        };
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaddset(&m_taken, signal);
    }
    // Blocked before the report's thread starts, which takes this mask; the
    // programs started on the way get every signal at its default.
    pthread_sigmask(SIG_BLOCK, &m_taken, nullptr);
    m_fd = signalfd(-1, &m_taken, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_fd < 0) {
        // Without the descriptor, the signals end the program as they would any.
        pthread_sigmask(SIG_UNBLOCK, &m_taken, nullptr);
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndingSignals::take);
}

EndingSignals::~EndingSignals()
{
    if (m_fd >= 0)
        close(m_fd);
}

void EndingSignals::take()
{
    signalfd_siginfo received {};
    if (read(m_fd, &received, sizeof received) != sizeof received)
        return;
    // One is enough: the command ends on it.
    m_notifier->setEnabled(false);
    Q_EMIT arrived(int(received.ssi_signo));
}

void EndingSignals::dieOf(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // Pending for this thread once raised; unblocked, it ends the program.
    raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    // Not reached, unless the signal could not be delivered.
    _exit(128 + signal);
}
