// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <glib.h>

#include <chrono>
#include <thread>

// How long this thread's event loop is held from its wait for events: the
// longest stretch between two of glib's polls, counting the time the thread
// ran and the time it slept outside the poll (a blocking call). What a busy
// machine does to it is not the loop's doing and is not counted: the time it
// stood ready for a CPU that others had, on this machine or its host, and
// the time it waited for the disk to page in its own code and data.
// One meter at a time, on a thread whose loop is glib's (Qt's main loop).
class LoopStallMeter
{
public:
    LoopStallMeter();
    ~LoopStallMeter();
    LoopStallMeter(const LoopStallMeter &) = delete;
    LoopStallMeter &operator=(const LoopStallMeter &) = delete;

    // Whether the loop has polled through the meter since it began: false
    // when this thread's loop is not glib's, and nothing can be measured.
    bool hasSeenThePoll() const { return m_polls > 0; }
    // Forgets the stalls so far.
    void restart();
    // The longest stall since the meter began or restarted, the one under way included.
    double longestStallMs() const;

private:
    // What the kernel counts for this thread at one moment.
    struct Sample
    {
        std::chrono::steady_clock::time_point at;
        long long ranNs = 0;
        long long readyNs = 0; // runnable, waiting for a CPU
        long sleeps = 0; // voluntary context switches
        long diskFaults = 0; // page faults that waited for the disk
    };

    static gint poll(GPollFD *fds, guint count, gint timeout);
    Sample sample() const;
    long long stallSince(const Sample &start) const;

    int m_schedstat = -1; // this thread's /proc schedstat
    std::thread::id m_thread;
    GPollFunc m_glibPoll = nullptr;
    Sample m_awake; // when the loop last came back from its poll
    long long m_longestNs = 0;
    int m_polls = 0;
};
