// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChangeListener.h"

#include "Error.h"
#include "NetlinkMessage.h"
#include "NetworkState.h"
#include "UniqueHandle.h"

#include <netlink/netlink.h>
#include <netlink/socket.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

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

struct ChangeListener::Private
{
    const ReportFacts &report;
    Descriptor wake { eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) };
    // Wakes a wait once the watch is to stop.
    std::stop_callback<std::function<void()>> wakeToStop;
    const std::stop_token stop;
    NetlinkSocket socket = notificationSocket();
    // Larger than any one notification: a link's comes with its counters.
    std::vector<unsigned char> buffer = std::vector<unsigned char>(64 * 1024);

    Private(const ReportFacts &report, std::stop_token stop)
        : report(report)
        , wakeToStop(stop,
                     [this] {
                         const eventfd_t one = 1;
                         [[maybe_unused]] const ssize_t written = write(wake.get(), &one, sizeof one);
                     })
        , stop(std::move(stop))
    { }
};

ChangeListener::ChangeListener(const ReportFacts &report, std::stop_token stop)
    : d(std::make_unique<Private>(report, std::move(stop)))
{
    // The thread that listens is named for whoever looks at the program's.
    pthread_setname_np(pthread_self(), "varnoket-watch");
}

ChangeListener::~ChangeListener() = default;

bool ChangeListener::isListening() const
{
    return d->wake.get() >= 0 && d->socket;
}

ChangeListener::Heard ChangeListener::wait(std::optional<std::chrono::milliseconds> timeout)
{
    const int fd = nl_socket_get_fd(d->socket.get());
    pollfd fds[] = { { fd, POLLIN, 0 }, { d->wake.get(), POLLIN, 0 } };
    if (poll(fds, 2, timeout ? int(timeout->count()) : -1) < 0 && errno != EINTR)
        return Heard::Ended;
    if (d->stop.stop_requested())
        return Heard::Ended;
    if (!fds[0].revents)
        return Heard::Nothing;
    switch (drain(fd, d->buffer, d->report)) {
    case Drained::Changes:
        return Heard::Change;
    case Drained::Nothing:
        return Heard::Nothing;
    case Drained::Broken:
        break;
    }
    return Heard::Ended;
}
