// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetworkWatch.h"

#include "ChangeListener.h"
#include "NetworkState.h"
#include "NetworkSystem.h"

#include <algorithm>
#include <system_error>

NetworkWatch::NetworkWatch(QObject *parent)
    : QObject(parent)
{ }

NetworkWatch::~NetworkWatch()
{
    stop();
}

void NetworkWatch::setSettling(std::chrono::milliseconds quiet, std::chrono::milliseconds longest)
{
    m_settling = { quiet, std::max(quiet, longest) };
}

void NetworkWatch::start(const ReportFacts &report)
{
    stop();
    const unsigned generation = m_generation;
    try {
        m_thread = std::jthread([this, report, settling = m_settling, generation](std::stop_token stop) {
            watch(std::move(stop), report, settling, generation);
        });
    } catch (const std::system_error &) {
        // Unwatched: the report stands as it is.
    }
}

void NetworkWatch::stop()
{
    // A change told by the watch that ends here, and still on its way, is
    // dropped on arrival.
    ++m_generation;
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void NetworkWatch::watch(std::stop_token stop, const ReportFacts &report, Settling settling, unsigned generation)
{
    using Clock = std::chrono::steady_clock;
    ChangeListener listener(report, stop);
    if (!listener.isListening())
        return;

    const auto stillHolds = [&report] {
        // A report that could read nothing of the system is past after any
        // change: there is nothing to compare.
        if (!report.network)
            return false;
        try {
            // A system of its own each time: one remembers the links it has
            // read, and their carrier is what is asked about here.
            return reportStillHolds(report, NetworkSystem().state());
        } catch (...) {
            // Nothing can be said now; the next change asks again.
            return true;
        }
    };
    const auto tell = [this, generation] {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == m_generation)
                    Q_EMIT changed();
            },
            Qt::QueuedConnection);
    };

    // Changes heard, and not compared yet: since first, the last at last.
    bool pending = false;
    Clock::time_point first, last;
    const auto changedAt = [&](Clock::time_point at) {
        if (!pending)
            first = at;
        pending = true;
        last = at;
    };
    const auto due = [&] { return std::min(last + settling.quiet, first + settling.longest); };
    // Listening already, the state is read once: it may have changed since
    // the report read it.
    if (report.network && !stillHolds()) {
        if (settling.quiet.count() == 0)
            return tell();
        changedAt(Clock::now());
    }
    for (;;) {
        std::optional<std::chrono::milliseconds> timeout; // nothing pending: sleep until something comes
        if (pending) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due() - Clock::now());
            timeout = std::max(left, std::chrono::milliseconds(0));
        }
        const ChangeListener::Heard heard = listener.wait(timeout);
        if (heard == ChangeListener::Heard::Ended)
            return;
        if (heard == ChangeListener::Heard::Change)
            changedAt(Clock::now());
        if (!pending || Clock::now() < due())
            continue;
        pending = false;
        if (!stillHolds())
            return tell();
    }
}
