// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetworkWatch.h"

#include "NetworkState.h"
#include "NetworkSystem.h"
#include "UniqueHandle.h"

#include <algorithm>
#include <system_error>

// Winsock first, and its IP definitions before IP Helper: the notification
// functions are declared only with them.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <iphlpapi.h>

// Windows tells of changes through IP Helper: NotifyRouteChange2,
// NotifyUnicastIpAddressChange and NotifyIpInterfaceChange call back on
// threads of the system's own. Each callback only sets one event, which a
// burst sets no more than once; the watch's thread sleeps on it and on its
// stop event, reads the state afresh and compares it, as on Linux.

namespace {

using Clock = std::chrono::steady_clock;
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
    // Auto-resetting: however many callbacks set it, one wait sees it.
    const Event changes(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const Event stopping(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!changes || !stopping)
        return;
    const std::stop_callback wakeToStop(stop, [&stopping] { SetEvent(stopping.get()); });
    const Listener listener { report, changes.get() };
    // Declared after what the callbacks touch: cancelled before it goes.
    Notification routes, addresses, interfaces;
    if (!listen(NotifyRouteChange2, routeChanged, listener, routes)
        || !listen(NotifyUnicastIpAddressChange, addressChanged, listener, addresses)
        || !listen(NotifyIpInterfaceChange, interfaceChanged, listener, interfaces))
        return;

    const auto stillHolds = [&report] {
        // A report that could read nothing of the system is past after any
        // change: there is nothing to compare.
        if (!report.network)
            return false;
        try {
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

    // Changes seen, and not compared yet: since first, the last at last.
    bool pending = false;
    Clock::time_point first, last;
    const auto changedAt = [&](Clock::time_point at) {
        if (!pending)
            first = at;
        pending = true;
        last = at;
    };
    // Listening already, the state is read once: it may have changed since
    // the report read it.
    if (report.network && !stillHolds()) {
        if (settling.quiet.count() == 0)
            return tell();
        changedAt(Clock::now());
    }
    const HANDLE events[] = { changes.get(), stopping.get() };
    for (;;) {
        DWORD timeout = INFINITE; // nothing changes: sleep until something does
        Clock::time_point due;
        if (pending) {
            due = std::min(last + settling.quiet, first + settling.longest);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
            timeout = DWORD(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        const DWORD woken = WaitForMultipleObjects(2, events, FALSE, timeout);
        if (woken == WAIT_FAILED || stop.stop_requested())
            return;
        if (woken == WAIT_OBJECT_0)
            changedAt(Clock::now());
        if (!pending)
            continue;
        due = std::min(last + settling.quiet, first + settling.longest);
        if (Clock::now() < due)
            continue;
        pending = false;
        if (!stillHolds())
            return tell();
    }
}
