// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Terminal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The signals that end a command: each ends it with 128 and its number.
constexpr int endingSignals[] = { SIGINT, SIGTERM, SIGHUP };

} // namespace

// The ending signals, read from a descriptor in the event loop.
struct Terminal::Catcher
{
    int signalFd = -1;
    QSocketNotifier *notifier = nullptr; // owned by the terminal

    ~Catcher()
    {
        if (signalFd >= 0)
            close(signalFd);
    }
};

Terminal::Terminal(QObject *parent)
    : QObject(parent)
{ }

Terminal::~Terminal() = default;

Terminal::Written Terminal::write(Stream stream, const QString &text, QString *why)
{
    const int fd = stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO;
    const QByteArray bytes = text.toUtf8();
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t step = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (step >= 0) {
            written += step;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EPIPE)
            return Written::ReaderGone;
        if (why)
            *why = QString::fromLocal8Bit(strerror(errno));
        return Written::Failed;
    }
    return Written::All;
}

bool Terminal::outputIsTerminal()
{
    return isatty(STDOUT_FILENO);
}

void Terminal::catchEndings()
{
    if (m_catcher)
        return;
    m_catcher = std::make_unique<Catcher>();
    // Blocked before the report's thread starts, which takes this mask; the
    // programs started on the way get every signal at its default.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : endingSignals) {
        // Blocked, an ignored signal would still be queued for the
        // descriptor: one that the parent ignores is left as it is.
        struct sigaction current
        {
        };
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaddset(&ending, signal);
    }
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    m_catcher->signalFd = signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_catcher->signalFd >= 0) {
        m_catcher->notifier = new QSocketNotifier(m_catcher->signalFd, QSocketNotifier::Read, this);
        connect(m_catcher->notifier, &QSocketNotifier::activated, this, [this] {
            signalfd_siginfo received {};
            if (read(m_catcher->signalFd, &received, sizeof received) != sizeof received)
                return;
            // One is enough: the command ends on it.
            m_catcher->notifier->setEnabled(false);
            emit endRequested(128 + int(received.ssi_signo));
        });
    } else {
        // Without the descriptor, the signals end the program as they would any.
        pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    }
    // A reader that has gone is told by write() failing, not by a signal.
    signal(SIGPIPE, SIG_IGN);
}

void Terminal::endAsRequested(int status)
{
    const int signal = status - 128;
    if (signal <= 0 || signal >= NSIG)
        return;
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // Pending for this thread once raised; unblocked, it ends the program.
    raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

void Terminal::followReader()
{
    struct stat output;
    if (fstat(STDOUT_FILENO, &output) != 0 || !S_ISFIFO(output.st_mode))
        return;
    // The pipe's writing end polls POLLERR once its reader has closed: Qt's
    // exception notifier wakes on it, and never on a pipe that is written to.
    auto *notifier = new QSocketNotifier(STDOUT_FILENO, QSocketNotifier::Exception, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        notifier->setEnabled(false);
        emit readerGone();
    });
}
