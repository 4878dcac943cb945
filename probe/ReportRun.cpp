// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReportRun.h"

#include "Error.h"
#include "NetworkSystem.h"
#include "SystemProxy.h"

// Caches one report's proxy answers and kernel socket, and carries its cancellation.
// beginProxyLookup() asks early; proxyFor() collects that answer or asks itself. cancel() sets a
// flag, then calls the waker that a waiting step has set.
ReportRun::ReportRun(const HttpLimits &limits)
    : m_limits(limits)
    , m_start(std::chrono::steady_clock::now())
{ }

ReportRun::~ReportRun()
{
    SystemProxy::abandon(*this);
}

const NetworkSystem &ReportRun::system()
{
    if (!m_system)
        m_system = std::make_unique<NetworkSystem>();
    return *m_system;
}

QString ReportRun::proxyFor(const QString &url)
{
    if (const auto known = m_proxies.constFind(url); known != m_proxies.cend())
        return *known;
    const QString answer = SystemProxy::answer(url, *this);
    m_proxies.insert(url, answer);
    return answer;
}

void ReportRun::beginProxyLookup(const QString &url)
{
    if (m_proxies.contains(url))
        return;
    try {
        SystemProxy::ask(url, *this);
    } catch (const Error &) {
        // proxyFor() asks again, and says why it cannot where it would have.
    }
}

void ReportRun::cancel()
{
    // Set first, so a step that installs its waker too late to be called can still see the flag.
    m_cancelled = true;
    // Held through the call, so setWaker() cannot replace the waker while it runs.
    const std::lock_guard lock(m_wakerMutex);
    if (m_waker)
        m_waker();
}

void ReportRun::throwIfCancelled() const
{
    if (m_cancelled)
        throw Error::cancelled();
}

void ReportRun::setWaker(std::function<void()> waker)
{
    const std::lock_guard lock(m_wakerMutex);
    m_waker = std::move(waker);
}
