// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChildProcess.h"

#include "Pidfd.h"

#include <csignal>
#include <spawn.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace ChildProcess {

int start(const char *program, char *const arguments[], const Options &options, pid_t &pid)
{
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (options.standardIo >= 0) {
        posix_spawn_file_actions_adddup2(&files, options.standardIo, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&files, options.standardIo, STDOUT_FILENO);
    }
    // Nothing else of the program's: no descriptor that a report or a
    // library left open without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    if (options.ownSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    const int failure = options.searchPath ? posix_spawnp(&pid, program, &files, &attributes, arguments, environ)
                                           : posix_spawn(&pid, program, &files, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return failure;
}

void reapWhenEnded(pid_t pid)
{
    // By a pidfd where the kernel has them (Linux 5.3): it cannot reap a
    // process that took the id of one reaped elsewhere.
    const int pidfd = Pidfd::open(pid);
    std::thread([pid, pidfd] {
        if (pidfd < 0) {
            waitpid(pid, nullptr, 0);
            return;
        }
        Pidfd::reap(pidfd, Pidfd::Wait::ForEnd);
        close(pidfd);
    }).detach();
}

} // namespace ChildProcess
