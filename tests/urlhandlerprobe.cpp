// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Stands in for the desktop's URL handler (installed as xdg-open in a folder
// the tests put first on PATH): appends the address it was given, a tab, the
// descriptors it was started with, a tab, and its blocked and ignored signals
// (as /proc/self/status has them, SigBlk and SigIgn), to the file
// $VARNOKET_URL_LOG, one line a call.
// Usage: xdg-open URL

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>

int main(int argc, char *argv[])
{
    const char *log = std::getenv("VARNOKET_URL_LOG");
    if (argc != 2 || !log)
        return 2;
    std::string line = std::string(argv[1]) + '\t';
    // Before the log is opened: only what came with the process.
    DIR *descriptors = opendir("/proc/self/fd");
    if (!descriptors)
        return 1;
    const std::string own = std::to_string(dirfd(descriptors));
    while (const dirent *entry = readdir(descriptors)) {
        if (entry->d_name[0] != '.' && entry->d_name != own)
            line += std::string(entry->d_name) + ' ';
    }
    closedir(descriptors);
    line += '\t';
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char field[256];
        while (std::fgets(field, sizeof field, status)) {
            const std::string text(field);
            if (text.rfind("SigBlk:", 0) != 0 && text.rfind("SigIgn:", 0) != 0)
                continue;
            const size_t value = text.find_first_not_of(" \t", 7);
            line += text.substr(0, 7) + text.substr(value, text.find_last_not_of(" \t\n") + 1 - value) + ' ';
        }
        std::fclose(status);
    }
    FILE *out = std::fopen(log, "a");
    if (!out)
        return 1;
    std::fprintf(out, "%s\n", line.c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}
