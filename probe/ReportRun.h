// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HttpGet.h"
#include "NetworkState.h"
#include "NetworkSystem.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// What one report shares between its steps, owned by the report that runs:
// its bounds and its clock, the proxy answer that its mode line and its fetch
// both go by, and the word that it is to stop. The steps run on one thread;
// cancel() may come from any other.
class ReportRun
{
public:
    explicit ReportRun(const HttpLimits &limits = HttpLimits());

    ~ReportRun();
    ReportRun(const ReportRun &) = delete;
    ReportRun &operator=(const ReportRun &) = delete;

    const HttpLimits &limits() const { return m_limits; }
    // Since the report began: the total bound holds for the whole report.
    std::chrono::steady_clock::duration elapsed() const { return std::chrono::steady_clock::now() - m_start; }

    // The proxy for url, asked of the desktop the first time in this run: the
    // fetch then goes the way the mode line said, even when the settings
    // change in between.
    QString proxyFor(const QString &url);
    // Asks the desktop about url now, for proxyFor() to read later: the report
    // does its other work while libproxy looks. A failure to ask is told by
    // proxyFor(), where it would have happened. A run that ends without
    // reading it leaves no question with the helper (SystemProxy::abandon).
    void beginProxyLookup(const QString &url);

    // The system's answers, over what the platform keeps open for the whole
    // report (one netlink socket on Linux), opened the first time; throws
    // Error when it cannot be.
    const NetworkSystem &system();

    // Asks the running step to stop, and wakes it if it waits.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }
    // Throws Error::cancelled() once cancel() has been called.
    void throwIfCancelled() const;

    // A step that waits on something else than a short poll says here how to
    // wake it; an empty function when it has stopped waiting.
    void setWaker(std::function<void()> waker);

private:
    const HttpLimits m_limits;
    const std::chrono::steady_clock::time_point m_start;
    std::atomic<bool> m_cancelled { false };
    std::mutex m_wakerMutex;
    std::function<void()> m_waker;
    std::unique_ptr<NetworkSystem> m_system;
    QHash<QString, QString> m_proxies;
};
