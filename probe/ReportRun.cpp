// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReportRun.h"

#include "Error.h"
#include "NetworkSystem.h"
#include "SystemProxy.h"

#include <utility>

ReportRun::ReportRun(const HttpLimits &limits)
    : m_limits(limits)
    , m_start(std::chrono::steady_clock::now())
{ }

ReportRun::~ReportRun() = default;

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
    QString answer;
    if (url == m_pendingLookup) {
        m_pendingLookup.clear();
        if (const std::exception_ptr failure = std::exchange(m_lookupFailure, nullptr))
            std::rethrow_exception(failure);
        answer = SystemProxy::answer(url, *this);
    } else {
        answer = SystemProxy::forUrl(url, *this);
    }
    m_proxies.insert(url, answer);
    return answer;
}

void ReportRun::beginProxyLookup(const QString &url)
{
    if (!m_pendingLookup.isEmpty() || m_proxies.contains(url))
        return;
    m_pendingLookup = url;
    try {
        SystemProxy::ask(url, *this);
    } catch (...) {
        m_lookupFailure = std::current_exception();
    }
}

void ReportRun::cancel()
{
    m_cancelled = true;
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
