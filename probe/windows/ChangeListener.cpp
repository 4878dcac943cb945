// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChangeListener.h"

#include "UniqueHandle.h"

#include <functional>

// Winsock first, and its IP definitions before IP Helper: the notification
// functions are declared only with them.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <iphlpapi.h>

// Windows tells of changes through IP Helper: NotifyRouteChange2,
// NotifyUnicastIpAddressChange and NotifyIpInterfaceChange call back on
// threads of the system's own. Each callback only sets one event, which a
// burst sets no more than once; the watch's thread sleeps on it and on its
// stop event.

namespace {

// An event, closed with its scope.
using Event = UniqueHandle<void, CloseHandle>;
// A registration for IP Helper's callbacks. Cancelling it waits for a
// callback under way, so it goes before whatever the callbacks touch.
using Notification = UniqueHandle<void, CancelMibChangeNotify2>;

// What the callbacks share with the watch's thread: the report, which
// stays as it is, and the event they set for a change that concerns it.
struct Listener
{
    const ReportFacts &report;
    HANDLE changed;

    void tell() const { SetEvent(changed); }
};

// A default route, of either family, come, gone or changed; a route to
// another prefix leaves the report as it was. Without a row, whatever it
// was counts.
void WINAPI routeChanged(void *context, MIB_IPFORWARD_ROW2 *row, MIB_NOTIFICATION_TYPE type)
{
    if (type == MibInitialNotification)
        return;
    if (!row || row->DestinationPrefix.PrefixLength == 0)
        static_cast<const Listener *>(context)->tell();
}

// An address the local line may show: any IPv4 one, an IPv6 one that is not
// the link's own.
void WINAPI addressChanged(void *context, MIB_UNICASTIPADDRESS_ROW *row, MIB_NOTIFICATION_TYPE type)
{
    if (type == MibInitialNotification)
        return;
    if (row && row->Address.si_family == AF_INET6 && IN6_IS_ADDR_LINKLOCAL(&row->Address.Ipv6.sin6_addr))
        return;
    static_cast<const Listener *>(context)->tell();
}

// An interface come, gone, connected or not: rare, and whether it carries
// a way out is the state's to say.
void WINAPI interfaceChanged(void *context, MIB_IPINTERFACE_ROW *, MIB_NOTIFICATION_TYPE type)
{
    if (type != MibInitialNotification)
        static_cast<const Listener *>(context)->tell();
}

// Registers callback with registration for both families; none when the
// system refuses. A registration that succeeds with no handle to cancel
// (as Wine's stand-ins do) is kept as none too.
template<typename Row>
bool listen(DWORD(WINAPI *registration)(ADDRESS_FAMILY, void(WINAPI *)(void *, Row *, MIB_NOTIFICATION_TYPE), void *,
                                        BOOLEAN, HANDLE *),
            void(WINAPI *callback)(void *, Row *, MIB_NOTIFICATION_TYPE), const Listener &listener,
            Notification &notification)
{
    HANDLE handle = nullptr;
    if (registration(AF_UNSPEC, callback, const_cast<Listener *>(&listener), FALSE, &handle) != NO_ERROR)
        return false;
    notification.reset(handle);
    return true;
}

} // namespace

struct ChangeListener::Private
{
    // Auto-resetting: however many callbacks set it, one wait sees it.
    const Event changes { CreateEventW(nullptr, FALSE, FALSE, nullptr) };
    const Event stopping { CreateEventW(nullptr, TRUE, FALSE, nullptr) };
    // Wakes a wait once the watch is to stop.
    std::stop_callback<std::function<void()>> wakeToStop;
    const std::stop_token stop;
    const Listener listener;
    // Declared after what the callbacks touch: cancelled before it goes.
    Notification routes, addresses, interfaces;
    bool listening = false;

    Private(const ReportFacts &report, std::stop_token stop)
        : wakeToStop(stop, [this] { SetEvent(stopping.get()); })
        , stop(std::move(stop))
        , listener { report, changes.get() }
    {
        listening = changes && stopping && listen(NotifyRouteChange2, routeChanged, listener, routes)
                    && listen(NotifyUnicastIpAddressChange, addressChanged, listener, addresses)
                    && listen(NotifyIpInterfaceChange, interfaceChanged, listener, interfaces);
    }
};

ChangeListener::ChangeListener(const ReportFacts &report, std::stop_token stop)
    : d(std::make_unique<Private>(report, std::move(stop)))
{ }

ChangeListener::~ChangeListener() = default;

bool ChangeListener::isListening() const
{
    return d->listening;
}

ChangeListener::Heard ChangeListener::wait(std::optional<std::chrono::milliseconds> timeout)
{
    const HANDLE events[] = { d->changes.get(), d->stopping.get() };
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, timeout ? DWORD(timeout->count()) : INFINITE);
    if (woken == WAIT_FAILED || d->stop.stop_requested())
        return Heard::Ended;
    return woken == WAIT_OBJECT_0 ? Heard::Change : Heard::Nothing;
}
