// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ReportFacts.h"

#include <QObject>

#include <chrono>
#include <thread>

// Tells when an ended report no longer holds. It listens to the system's
// notifications of changes to links, addresses and routes of both families
// (probe/linux/: the kernel's, over rtnetlink), and on a change reads the
// system's state again (NetworkSystem::state()) and compares it with the
// report's own facts: nothing is asked of the network. The notifications
// are read on a thread of its own, which sleeps while nothing changes (no
// timer, no polling); a burst of them is read there, all of it at once, and
// costs the owner's thread one queued signal at most. Notifications lost to
// an overrun have the state read afresh.
class NetworkWatch : public QObject
{
    Q_OBJECT

public:
    explicit NetworkWatch(QObject *parent = nullptr);
    ~NetworkWatch() override;

    // How long the changes must have been quiet before the state is compared
    // again, and the longest they may put that off: none for the window,
    // which says at once that the report has gone stale; about a second for
    // a terminal that writes a new report each time, so that a flapping link
    // gives a few reports, not one for each flap.
    void setSettling(std::chrono::milliseconds quiet, std::chrono::milliseconds longest);

    // Watches what report says, in place of an earlier watch. It listens
    // first, then reads the state once: a change between the report's own
    // reading and now counts too. A report that read nothing of the kernel
    // is past after any change. A watch that cannot start says nothing.
    void start(const ReportFacts &report);
    void stop();

Q_SIGNALS:
    // At most once for each start(): the report no longer holds.
    void changed();

private:
    struct Settling
    {
        std::chrono::milliseconds quiet { 0 };
        std::chrono::milliseconds longest { 0 };
    };
    // On the watch's thread.
    void watch(std::stop_token stop, const ReportFacts &report, Settling settling, unsigned generation);

    Settling m_settling;
    unsigned m_generation = 0; // of the running watch; on the owner's thread
    std::jthread m_thread;
};
