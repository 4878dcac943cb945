// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "KernelNetwork.h"

#include "Error.h"
#include "NetlinkMessage.h"
#include "UniqueHandle.h"

#include <QCoreApplication>
#include <QFile>

#include <netlink/attr.h>
#include <netlink/errno.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

using NetlinkMessage = UniqueHandle<nl_msg, nlmsg_free>;

namespace {

// Larger than any answer asked for here, so each is read straight in,
// without peeking at its size first (one system call a message instead of
// two): the kernel sends a dump at most 32 KiB at a time to a reader whose
// buffer is this large, and a link's answer without its counters and its
// virtual functions (neither is asked for) is a few KiB. An answer larger
// still would fail the question ("Message truncated"), never cut it short.
constexpr size_t answerBufferBytes = 64 * 1024;

// The index the kernel gives the loopback device of every network namespace
// (LOOPBACK_IFINDEX), and never another device: its addresses are passed
// over without asking for the link.
constexpr int loopbackIndex = 1;

// Sends the request, then reads its answer to the end, handing each of its
// messages to take: every part of a dump, or the one message that answers a
// question. Only the kernel's datagrams are read, never another process's.
template<typename Take> NetlinkAnswerEnd exchange(nl_sock *socket, nl_msg *request, Take take, const char *what)
{
    if (const int error = nl_send_auto(socket, request); error < 0)
        throwNetlinkError(what, error);
    const nlmsghdr *const sent = nlmsg_hdr(request);
    NetlinkAnswer answer;
    answer.dump = (sent->nlmsg_flags & NLM_F_DUMP) == NLM_F_DUMP;
    answer.sequence = sent->nlmsg_seq;
    for (;;) {
        sockaddr_nl peer {};
        unsigned char *received = nullptr;
        const int size = nl_recv(socket, &peer, &received, nullptr);
        if (size < 0)
            throwNetlinkError(what, size);
        if (size == 0)
            throwNetlinkError(what, NLE_FAILURE);
        const UniqueHandle<unsigned char, std::free> datagram(received);
        if (peer.nl_pid != 0)
            continue;
        if (const std::optional<NetlinkAnswerEnd> end =
                readAnswerDatagram(std::span(received, size_t(size)), answer, take, what))
            return *end;
    }
}

// Dumps a table with the filters of its family header, and keeps what parse
// makes of each entry. With strict checking on, the kernel applies the
// header's filters itself and sends only what was asked for. A table that
// changes while it is dumped (a DHCP renewal, a new temporary address, a VPN
// coming up) marks the dump interrupted: it is asked for again, as libnl's
// own refill does.
template<typename Entry, typename Header, typename Parse>
std::vector<Entry> dump(nl_sock *socket, int type, const Header &filter, Parse parse, const char *what)
{
    constexpr int attempts = 50;
    for (int attempt = 1;; ++attempt) {
        const NetlinkMessage request(nlmsg_alloc_simple(type, NLM_F_DUMP));
        if (!request)
            throwNetlinkError(what, NLE_NOMEM);
        Header header = filter;
        if (const int error = nlmsg_append(request.get(), &header, sizeof header, NLMSG_ALIGNTO); error < 0)
            throwNetlinkError(what, error);
        std::vector<Entry> entries;
        const auto take = [&](const nlmsghdr *message) {
            if (std::optional<Entry> entry = parse(message))
                entries.push_back(std::move(*entry));
        };
        const NetlinkAnswerEnd answer = exchange(socket, request.get(), take, what);
        if (answer == NetlinkAnswerEnd::Interrupted && attempt < attempts)
            continue;
        if (answer == NetlinkAnswerEnd::Interrupted)
            throwNetlinkError(what, NLE_DUMP_INTR);
        return entries;
    }
}

// Mobile broadband modems show up as Ethernet or raw-IP links; sysfs tells
// them apart. Read with one call, as sysfs hands out the whole file at once.
bool isWwanDevice(const QString &name)
{
    const QByteArray path = QFile::encodeName(QStringLiteral("/sys/class/net/%1/uevent").arg(name));
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char contents[4096];
    const ssize_t size = read(fd, contents, sizeof contents);
    close(fd);
    return size > 0 && QByteArray(contents, size).split('\n').contains(QByteArrayLiteral("DEVTYPE=wwan"));
}

} // namespace

void KernelNetwork::SocketFree::operator()(nl_sock *socket) const
{
    nl_socket_free(socket);
}

KernelNetwork::Link KernelNetwork::link(int index) const
{
    for (const Link &known : m_links) {
        if (known.index == index)
            return known;
    }
    Link link;
    link.index = index;
    // An index no link can have is not asked about.
    if (index <= 0)
        return link;
    // Its counters are left out (the kernel sums them over every CPU for
    // each answer, and nothing here reads them), and no acknowledgement is
    // asked for: the answer, or the error, is all that comes back.
    const NetlinkMessage request(nlmsg_alloc_simple(RTM_GETLINK, 0));
    if (!request)
        throwNetlinkError("network links", NLE_NOMEM);
    ifinfomsg header {};
    header.ifi_family = AF_UNSPEC;
    header.ifi_index = index;
    if (const int error = nlmsg_append(request.get(), &header, sizeof header, NLMSG_ALIGNTO); error < 0)
        throwNetlinkError("network links", error);
    if (const int error = nla_put_u32(request.get(), IFLA_EXT_MASK, RTEXT_FILTER_SKIP_STATS); error < 0)
        throwNetlinkError("network links", error);
    const auto take = [&](const nlmsghdr *message) {
        const std::optional<NetlinkLink> answer = parseLink(message);
        if (!answer || answer->removed || answer->index != index)
            return;
        link.exists = true;
        link.arpType = answer->arpType;
        link.flags = answer->flags;
        link.name = answer->name;
    };
    exchange(m_socket.get(), request.get(), take, "network links");
    // Remembered only once the kernel has answered for it: a question that
    // failed is asked again, never taken for a link that does not exist.
    m_links.push_back(link);
    return link;
}

KernelNetwork::KernelNetwork()
    : m_socket(nl_socket_alloc())
{
    if (!m_socket)
        throwNetlinkError("network links", NLE_NOMEM);
    if (const int error = nl_connect(m_socket.get(), NETLINK_ROUTE); error < 0)
        throwNetlinkError("network links", error);
    nl_socket_disable_msg_peek(m_socket.get());
    nl_socket_set_msg_buf_size(m_socket.get(), answerBufferBytes);
    nl_socket_disable_auto_ack(m_socket.get());
    // Best effort: older kernels lack it and send everything, which is filtered below.
    const int on = 1;
    setsockopt(nl_socket_get_fd(m_socket.get()), SOL_NETLINK, NETLINK_GET_STRICT_CHK, &on, sizeof on);
}

std::vector<NetlinkRoute> KernelNetwork::defaultRoutes() const
{
    rtmsg filter {};
    filter.rtm_family = AF_UNSPEC;
    filter.rtm_table = RT_TABLE_MAIN;
    filter.rtm_type = RTN_UNICAST;
    // Checked here too: a kernel without strict checking ignores the
    // request's filters.
    const auto defaultRoute = [](const nlmsghdr *message) {
        std::optional<NetlinkRoute> route = parseRoute(message);
        return route && !route->removed && route->isDefault() ? route : std::nullopt;
    };
    return dump<NetlinkRoute>(m_socket.get(), RTM_GETROUTE, filter, defaultRoute, "routes");
}

bool KernelNetwork::carriesRoutes(const Link &link)
{
    return link.exists && !isLoopback(link) && (link.flags & IFF_UP);
}

QList<RouteLink> KernelNetwork::defaultRouteLinks(AddressFamilies *present) const
{
    const std::vector<NetlinkRoute> routes = defaultRoutes();
    AddressFamilies families;
    QList<int> seen;
    QList<RouteLink> result;
    for (const NetlinkRoute &route : routes) {
        for (const int index : route.indexes) {
            const Link link = this->link(index);
            if (!carriesRoutes(link))
                continue;
            (route.family == AF_INET ? families.ipv4 : families.ipv6) = true;
            if (seen.contains(index))
                continue;
            seen.append(index);
            RouteLink routeLink;
            routeLink.index = index;
            routeLink.name = link.name;
            routeLink.arpType = link.arpType;
            routeLink.flags = link.flags;
            routeLink.wwan = routeLink.arpType != ARPHRD_PPP && isWwanDevice(routeLink.name);
            result.append(routeLink);
        }
    }
    if (present)
        *present = families;
    return result;
}

QString KernelNetwork::firstIPv4Address() const
{
    return firstAddress(AF_INET);
}

QString KernelNetwork::firstIPv6Address() const
{
    // A machine on IPv6 alone may have IPv4 links beside it, and IPv6 ones
    // too (a bridge for containers): its address is the one it reaches the
    // Internet from.
    QList<int> routeLinks;
    for (const NetlinkRoute &route : defaultRoutes()) {
        if (route.family != AF_INET6)
            continue;
        for (const int index : route.indexes) {
            if (!routeLinks.contains(index) && carriesRoutes(link(index)))
                routeLinks.append(index);
        }
    }
    return firstAddress(AF_INET6, routeLinks);
}

QString KernelNetwork::firstAddress(int family, const QList<int> &preferredLinks) const
{
    ifaddrmsg filter {};
    filter.ifa_family = family;
    const auto usableAddress = [family](const nlmsghdr *message) {
        std::optional<NetlinkAddress> address = parseAddress(message);
        return address && !address->removed && address->family == family && address->isUsable() ? address
                                                                                                : std::nullopt;
    };
    const std::vector<NetlinkAddress> addresses =
        dump<NetlinkAddress>(m_socket.get(), RTM_GETADDR, filter, usableAddress, "network addresses");

    QString first;
    QList<QString> onPreferred(preferredLinks.size());
    for (const NetlinkAddress &address : addresses) {
        if (address.index == loopbackIndex)
            continue;
        const Link link = this->link(address.index);
        if (!link.exists || isLoopback(link))
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (!inet_ntop(family, address.local.constData(), text, sizeof text))
            continue;
        if (first.isEmpty())
            first = QString::fromLatin1(text);
        const qsizetype preferred = preferredLinks.indexOf(address.index);
        if (preferred >= 0 && onPreferred[preferred].isEmpty())
            onPreferred[preferred] = QString::fromLatin1(text);
    }
    for (const QString &address : onPreferred) {
        if (!address.isEmpty())
            return address;
    }
    return first;
}

bool KernelNetwork::isLoopback(const Link &link)
{
    return link.arpType == ARPHRD_LOOPBACK || (link.flags & IFF_LOOPBACK);
}
