// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LoopStallMeter.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
LoopStallMeter *active = nullptr;
}

LoopStallMeter::LoopStallMeter()
    : m_schedstat(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
    , m_thread(std::this_thread::get_id())
    , m_glibPoll(g_main_context_get_poll_func(g_main_context_default()))
    , m_awake(sample())
{
    active = this;
    g_main_context_set_poll_func(g_main_context_default(), &LoopStallMeter::poll);
}

LoopStallMeter::~LoopStallMeter()
{
    g_main_context_set_poll_func(g_main_context_default(), m_glibPoll);
    active = nullptr;
    if (m_schedstat >= 0)
        close(m_schedstat);
}

void LoopStallMeter::restart()
{
    m_longestNs = 0;
    m_awake = sample();
}

double LoopStallMeter::longestStallMs() const
{
    return std::max(m_longestNs, stallSince(m_awake)) / 1e6;
}

gint LoopStallMeter::poll(GPollFD *fds, guint count, gint timeout)
{
    LoopStallMeter *meter = active;
    if (meter == nullptr || std::this_thread::get_id() != meter->m_thread)
        return g_poll(fds, count, timeout);
    meter->m_longestNs = std::max(meter->m_longestNs, meter->stallSince(meter->m_awake));
    const gint ready = meter->m_glibPoll(fds, count, timeout);
    meter->m_awake = meter->sample();
    ++meter->m_polls;
    return ready;
}

LoopStallMeter::Sample LoopStallMeter::sample() const
{
    Sample now;
    now.at = std::chrono::steady_clock::now();
    // The kernel's own count of what the thread ran is brought up to date
    // only now and then while it runs; this clock is, each time it is read.
    timespec ran {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ran);
    now.ranNs = ran.tv_sec * 1'000'000'000LL + ran.tv_nsec;
    // schedstat: time run, time waited for a CPU, timeslices.
    char text[128] = {};
    if (m_schedstat >= 0 && pread(m_schedstat, text, sizeof text - 1, 0) > 0)
        std::sscanf(text, "%*s %lld", &now.readyNs);
    rusage usage {};
    if (getrusage(RUSAGE_THREAD, &usage) == 0) {
        now.sleeps = usage.ru_nvcsw;
        now.diskFaults = usage.ru_majflt;
    }
    return now;
}

long long LoopStallMeter::stallSince(const Sample &start) const
{
    const Sample now = sample();
    if (now.sleeps - start.sleeps <= now.diskFaults - start.diskFaults) {
        // It never slept, or only for the disk: the stall is what it ran. A
        // host that took the CPU away meanwhile is not counted either (the
        // thread's CPU clock leaves stolen time out).
        return now.ranNs - start.ranNs;
    }
    const long long wall = std::chrono::duration_cast<std::chrono::nanoseconds>(now.at - start.at).count();
    return wall - (now.readyNs - start.readyNs);
}
