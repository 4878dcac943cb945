// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChangeListener.h"

#include "UniqueHandle.h"

#include <functional>

#include <windows.h>

// Windows would tell of changes through IP Helper (NotifyRouteChange2,
// NotifyUnicastIpAddressChange, NotifyIpInterfaceChange). Under Wine 8
// those registrations never call back, and with them the program at times
// hung as its window closed; they are left out until they can be tried on
// Windows itself. The watch still compares the state once as it starts,
// and its thread sleeps on the stop event alone.

namespace {

// An event, closed with its scope.
using Event = UniqueHandle<void, CloseHandle>;

} // namespace

struct ChangeListener::Private
{
    // Auto-resetting, for the callbacks to set once they are registered.
    const Event changes { CreateEventW(nullptr, FALSE, FALSE, nullptr) };
    const Event stopping { CreateEventW(nullptr, TRUE, FALSE, nullptr) };
    // Wakes a wait once the watch is to stop.
    std::stop_callback<std::function<void()>> wakeToStop;
    const std::stop_token stop;

    explicit Private(std::stop_token stop)
        : wakeToStop(stop, [this] { SetEvent(stopping.get()); })
        , stop(std::move(stop))
    { }
};

ChangeListener::ChangeListener(const ReportFacts &, std::stop_token stop)
    : d(std::make_unique<Private>(std::move(stop)))
{ }

ChangeListener::~ChangeListener() = default;

bool ChangeListener::isListening() const
{
    return d->changes && d->stopping;
}

ChangeListener::Heard ChangeListener::wait(std::optional<std::chrono::milliseconds> timeout)
{
    const HANDLE events[] = { d->changes.get(), d->stopping.get() };
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, timeout ? DWORD(timeout->count()) : INFINITE);
    if (woken == WAIT_FAILED || d->stop.stop_requested())
        return Heard::Ended;
    return woken == WAIT_OBJECT_0 ? Heard::Change : Heard::Nothing;
}
