// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// A child tracked by a pidfd (Linux 5.3): it cannot be confused with a
// process that took its id later, and it reads as ready once the child has
// ended, so that it can be reaped then instead of waited for.
namespace Pidfd {

// A pidfd for the child pid (close-on-exec), or -1 where the kernel has none.
// By the system call: glibc 2.36 declares pidfd_open() for C alone.
inline int open(pid_t pid)
{
    return int(syscall(SYS_pidfd_open, pid, 0));
}

// Reaps the child if it has ended (or, with Wait::ForEnd, once it has); true
// once it is gone.
enum class Wait { IfEnded, ForEnd };
inline bool reap(int pidfd, Wait wait = Wait::IfEnded)
{
    // waitid()'s P_PIDFD (Linux 5.4), which glibc 2.36 does not name yet.
    constexpr idtype_t byPidfd = idtype_t(3);
    siginfo_t info {};
    const int options = wait == Wait::ForEnd ? WEXITED : WEXITED | WNOHANG;
    return waitid(byPidfd, id_t(pidfd), &info, options) != 0 || info.si_pid != 0;
}

} // namespace Pidfd
