// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ReportFacts.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

// The system's notifications of changes to links, addresses and routes of
// both families, as one platform hears them, for NetworkWatch's thread:
// the kernel's over rtnetlink (probe/linux/), IP Helper's callbacks
// (probe/windows/). It tells only whether something came that may concern
// the report; the watch settles the changes and compares the state.
class ChangeListener
{
public:
    // Listens from now on; a stop requested through stop wakes a wait.
    ChangeListener(const ReportFacts &report, std::stop_token stop);
    ~ChangeListener();
    ChangeListener(const ChangeListener &) = delete;
    ChangeListener &operator=(const ChangeListener &) = delete;

    // False when the system would not let it listen.
    bool isListening() const;

    enum class Heard {
        Change, // something that may concern the report, or notifications lost
        Nothing, // the time asked for has passed, or what came does not concern it
        Ended, // the watch is to stop, or the notifications cannot be read any more
    };
    // Sleeps until something comes, for at most timeout (none: as long as
    // nothing does).
    Heard wait(std::optional<std::chrono::milliseconds> timeout);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
