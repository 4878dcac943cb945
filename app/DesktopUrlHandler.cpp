// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DesktopUrlHandler.h"

#include "Pidfd.h"

#include <QSocketNotifier>

#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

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

    const int pidfd = Pidfd::open(pid);
    if (pidfd < 0) {
        // No pidfd (before Linux 5.3): the handler may run as long as the
        // browser it starts, so it is waited for beside the window.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        return true;
    }
    // A pidfd reads as ready once its process has ended.
    auto *ended = new QSocketNotifier(pidfd, QSocketNotifier::Read, this);
    connect(ended, &QSocketNotifier::activated, ended, [ended, pidfd] {
        Pidfd::reap(pidfd);
        ended->setEnabled(false);
        ended->deleteLater();
        close(pidfd);
    });
    return true;
}
