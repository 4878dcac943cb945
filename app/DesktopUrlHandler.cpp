// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DesktopUrlHandler.h"

#include <QSocketNotifier>

#include <spawn.h>
#include <thread>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// waitid()'s P_PIDFD (Linux 5.4), which glibc 2.36 does not name yet.
constexpr idtype_t byPidfd = idtype_t(3);

} // namespace

DesktopUrlHandler::DesktopUrlHandler(QObject *parent)
    : QObject(parent)
{ }

bool DesktopUrlHandler::open(const QUrl &url)
{
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    const QByteArray address = url.toEncoded();
    char program[] = "xdg-open";
    char *arguments[] = { program, const_cast<char *>(address.constData()), nullptr };
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
    // A session of its own: the browser stays when the program's terminal goes.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int failure = posix_spawnp(&pid, program, &files, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (failure != 0)
        return false;

    // By the system call: glibc 2.36 declares pidfd_open() for C alone.
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        // No pidfd (before Linux 5.3): the handler may run as long as the
        // browser it starts, so it is waited for beside the window.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        return true;
    }
    // A pidfd reads as ready once its process has ended.
    auto *ended = new QSocketNotifier(pidfd, QSocketNotifier::Read, this);
    connect(ended, &QSocketNotifier::activated, ended, [ended, pidfd] {
        siginfo_t info {};
        waitid(byPidfd, id_t(pidfd), &info, WEXITED | WNOHANG);
        ended->setEnabled(false);
        ended->deleteLater();
        close(pidfd);
    });
    return true;
}
