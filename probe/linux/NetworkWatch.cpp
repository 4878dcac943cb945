// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetworkWatch.h"

#include "Error.h"
#include "NetlinkMessage.h"
#include "NetworkState.h"
#include "NetworkSystem.h"
#include "UniqueHandle.h"

#include <netlink/netlink.h>
#include <netlink/socket.h>

#include <algorithm>
#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using NetlinkSocket = UniqueHandle<nl_sock, nl_socket_free>;

// A descriptor closed with its scope.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }

private:
    const int m_fd;
};

// A socket that the kernel tells of every change of links, addresses and
// routes, not blocking; none when it cannot be had.
NetlinkSocket notificationSocket()
{
    NetlinkSocket socket(nl_socket_alloc());
    if (!socket)
        return nullptr;
    // Notifications come unasked, with no sequence of their own.
    nl_socket_disable_seq_check(socket.get());
    if (nl_connect(socket.get(), NETLINK_ROUTE) < 0
        || nl_socket_add_memberships(socket.get(), RTNLGRP_LINK, RTNLGRP_IPV4_IFADDR, RTNLGRP_IPV6_IFADDR,
                                     RTNLGRP_IPV4_ROUTE, RTNLGRP_IPV6_ROUTE, 0)
               < 0
        || nl_socket_set_nonblocking(socket.get()) < 0)
        return nullptr;
    return socket;
}

// Whether a notification can change what report rests on: a default route,
// an address the local line may show, or a link under a default route.
// What cannot be read counts, as the state is then read afresh.
bool concernsReport(const nlmsghdr *message, const ReportFacts &report)
{
    if (!report.network)
        return true;
    try {
        if (const std::optional<NetlinkRoute> route = parseRoute(message))
            return route->isDefault();
        if (const std::optional<NetlinkAddress> address = parseAddress(message)) {
            // The links' own IPv6 addresses never show.
            const bool linkLocal = address->family == AF_INET6 && address->scope != RT_SCOPE_UNIVERSE;
            return (address->family == AF_INET || address->family == AF_INET6) && !linkLocal;
        }
        if (const std::optional<NetlinkLink> link = parseLink(message)) {
            const QList<WayOut> &ways = report.network->waysOut;
            return std::any_of(ways.cbegin(), ways.cend(), [&](const WayOut &way) { return way.index == link->index; });
        }
    } catch (const Error &) {
        return true;
    }
    return false;
}

// How reading what the kernel has sent went.
enum class Drained { Nothing, Changes, Broken };

// Reads every notification that has come, into one buffer: a burst costs
// no memory that grows with it. An overrun (ENOBUFS: the kernel dropped
// what the socket could not hold) counts as a change, whatever was lost.
Drained drain(int fd, std::vector<unsigned char> &buffer, const ReportFacts &report)
{
    Drained drained = Drained::Nothing;
    for (;;) {
        // The datagram's whole size, even when the buffer took less of it.
        const ssize_t size = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (size > ssize_t(buffer.size()) || (size < 0 && errno == ENOBUFS)) {
            drained = Drained::Changes;
            continue;
        }
        if (size > 0) {
            if (drained == Drained::Nothing) {
                forEachMessage(std::span(buffer.data(), size_t(size)), [&](const nlmsghdr *message) {
                    if (concernsReport(message, report))
                        drained = Drained::Changes;
                });
            }
            continue;
        }
        if (size < 0 && errno == EINTR)
            continue;
        if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return drained;
        return Drained::Broken;
    }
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
    pthread_setname_np(pthread_self(), "varnoket-watch");
    const Descriptor wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.get() < 0)
        return;
    const std::stop_callback wakeToStop(stop, [&wake] {
        const eventfd_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake.get(), &one, sizeof one);
    });
    const NetlinkSocket socket = notificationSocket();
    if (!socket)
        return;
    const int fd = nl_socket_get_fd(socket.get());
    // Larger than any one notification: a link's comes with its counters.
    std::vector<unsigned char> buffer(64 * 1024);

    const auto stillHolds = [&report] {
        // A report that could read nothing of the kernel is past after any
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
    for (;;) {
        int timeout = -1; // nothing changes: sleep until something does
        Clock::time_point due;
        if (pending) {
            due = std::min(last + settling.quiet, first + settling.longest);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
            timeout = int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        pollfd fds[] = { { fd, POLLIN, 0 }, { wake.get(), POLLIN, 0 } };
        if (poll(fds, 2, timeout) < 0 && errno != EINTR)
            return;
        if (stop.stop_requested())
            return;
        if (fds[0].revents) {
            const Drained drained = drain(fd, buffer, report);
            if (drained == Drained::Broken)
                return;
            if (drained == Drained::Changes)
                changedAt(Clock::now());
        }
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
