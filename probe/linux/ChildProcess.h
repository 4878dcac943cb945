// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <sys/types.h>

// Starts the programs this one runs (the proxy settings' helper, the
// desktop's URL handler) with nothing of the program's: standard input,
// output and error alone, no signal blocked, every signal at its default
// (a program started with SIGPIPE ignored would hand that on), and reaps
// them once they end, without anyone waiting for it.
namespace ChildProcess {

struct Options
{
    int standardIo = -1; // when set, the child's standard input and output
    bool ownProcessGroup = false; // one signal to the group then reaches all it starts
    bool ownSession = false; // it stays when the program's terminal goes
    bool searchPath = false; // program is a name to look for on PATH
};

// Starts program with arguments (ending in nullptr); 0 and the child's pid,
// or the error number.
int start(const char *program, char *const arguments[], const Options &options, pid_t &pid);

// Reaps the child pid on a thread of its own once it has ended.
void reapWhenEnded(pid_t pid);

} // namespace ChildProcess
