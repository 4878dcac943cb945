// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "KernelNetwork.h"

#include "Error.h"
#include "UniqueHandle.h"

#include <QFile>

#include <netlink/addr.h>
#include <netlink/attr.h>
#include <netlink/cache.h>
#include <netlink/errno.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

using NetlinkCache = UniqueHandle<nl_cache, nl_cache_free>;
using LinkRef = UniqueHandle<rtnl_link, rtnl_link_put>;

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

[[noreturn]] void throwNetlinkError(const char *what, int error)
{
    throw Error(QStringLiteral("无法读取本机的网络状态"),
                QStringLiteral("Cannot read the %1 from the kernel: %2")
                    .arg(QLatin1String(what), QString::fromUtf8(nl_geterror(error))));
}

// Sends a dump request with its family header, and reads the answer into a
// cache of that kind. With strict checking on, the kernel applies the header's
// filters itself and sends only what was asked for. A table that changes
// while it is dumped (a DHCP renewal, a new temporary address, a VPN coming
// up) marks the dump interrupted: it is asked for again, as libnl's own
// refill does.
template<typename Header>
NetlinkCache dump(nl_sock *socket, const char *kind, int type, const Header &header, const char *what)
{
    constexpr int attempts = 50;
    for (int attempt = 1;; ++attempt) {
        nl_cache *cache = nullptr;
        if (const int error = nl_cache_alloc_name(kind, &cache); error < 0)
            throwNetlinkError(what, error);
        NetlinkCache result(cache);
        Header request = header;
        if (const int error = nl_send_simple(socket, type, NLM_F_DUMP, &request, sizeof request); error < 0)
            throwNetlinkError(what, error);
        const int error = nl_cache_pickup(socket, cache);
        if (error == -NLE_DUMP_INTR && attempt < attempts)
            continue;
        if (error < 0)
            throwNetlinkError(what, error);
        return result;
    }
}

template<typename Object, typename Function> void forEachObject(nl_cache *cache, Function function)
{
    for (nl_object *object = nl_cache_get_first(cache); object; object = nl_cache_get_next(object))
        function(reinterpret_cast<Object *>(object));
}

// One link, asked for by index; null when it has gone in the meantime. Its
// counters are left out (the kernel sums them over every CPU for each
// answer, and nothing here reads them), and no acknowledgement is asked
// for: the answer, or the error, is all that comes back.
LinkRef linkByIndex(nl_sock *socket, int index)
{
    nl_msg *built = nullptr;
    if (const int error = rtnl_link_build_get_request(index, nullptr, &built); error < 0)
        throwNetlinkError("network links", error);
    const UniqueHandle<nl_msg, nlmsg_free> request(built);
    if (const int error = nla_put_u32(request.get(), IFLA_EXT_MASK, RTEXT_FILTER_SKIP_STATS); error < 0)
        throwNetlinkError("network links", error);
    nl_cache *cache = nullptr;
    if (const int error = nl_cache_alloc_name("route/link", &cache); error < 0)
        throwNetlinkError("network links", error);
    const NetlinkCache links(cache);
    if (const int error = nl_send_auto(socket, request.get()); error < 0)
        throwNetlinkError("network links", error);
    if (const int error = nl_cache_pickup(socket, cache); error < 0) {
        if (error == -NLE_OBJ_NOTFOUND || error == -NLE_NODEV)
            return nullptr;
        throwNetlinkError("network links", error);
    }
    nl_object *link = nl_cache_get_first(cache);
    if (!link)
        return nullptr;
    nl_object_get(link);
    return LinkRef(reinterpret_cast<rtnl_link *>(link));
}

bool isLoopback(rtnl_link *link)
{
    return rtnl_link_get_arptype(link) == ARPHRD_LOOPBACK || (rtnl_link_get_flags(link) & IFF_LOOPBACK);
}

// Checked here too: a kernel without strict checking ignores the request's filters.
bool isDefaultRoute(rtnl_route *route)
{
    if (rtnl_route_get_table(route) != RT_TABLE_MAIN || rtnl_route_get_type(route) != RTN_UNICAST)
        return false;
    const int family = rtnl_route_get_family(route);
    if (family != AF_INET && family != AF_INET6)
        return false;
    nl_addr *destination = rtnl_route_get_dst(route);
    return !destination || nl_addr_get_prefixlen(destination) == 0;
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

void KernelNetwork::LinkFree::operator()(rtnl_link *link) const
{
    rtnl_link_put(link);
}

rtnl_link *KernelNetwork::link(int index) const
{
    for (const auto &[known, link] : m_links) {
        if (known == index)
            return link.get();
    }
    return m_links.emplace_back(index, linkByIndex(m_socket.get(), index).release()).second.get();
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

QList<RouteLink> KernelNetwork::defaultRouteLinks() const
{
    rtmsg filter {};
    filter.rtm_family = AF_UNSPEC;
    filter.rtm_table = RT_TABLE_MAIN;
    filter.rtm_type = RTN_UNICAST;
    const NetlinkCache routes = dump(m_socket.get(), "route/route", RTM_GETROUTE, filter, "routes");

    QList<int> seen;
    QList<RouteLink> result;
    forEachObject<rtnl_route>(routes.get(), [&](rtnl_route *route) {
        if (!isDefaultRoute(route))
            return;
        for (int i = 0; i < rtnl_route_get_nnexthops(route); ++i) {
            const int index = rtnl_route_nh_get_ifindex(rtnl_route_nexthop_n(route, i));
            if (seen.contains(index))
                continue;
            seen.append(index);
            rtnl_link *const link = this->link(index);
            if (!link || isLoopback(link) || !(rtnl_link_get_flags(link) & IFF_UP))
                continue;
            RouteLink routeLink;
            routeLink.name = QString::fromUtf8(rtnl_link_get_name(link));
            routeLink.arpType = rtnl_link_get_arptype(link);
            routeLink.flags = rtnl_link_get_flags(link);
            routeLink.wwan = routeLink.arpType != ARPHRD_PPP && isWwanDevice(routeLink.name);
            result.append(routeLink);
        }
    });
    return result;
}

QString KernelNetwork::firstIPv4Address() const
{
    ifaddrmsg filter {};
    filter.ifa_family = AF_INET;
    const NetlinkCache addresses = dump(m_socket.get(), "route/addr", RTM_GETADDR, filter, "network addresses");

    // Addresses still being checked for duplicates, found duplicate, or past
    // their preferred lifetime are not the ones the machine speaks from.
    constexpr unsigned unusable = IFA_F_TENTATIVE | IFA_F_DADFAILED | IFA_F_DEPRECATED;

    QString result;
    forEachObject<rtnl_addr>(addresses.get(), [&](rtnl_addr *address) {
        if (!result.isEmpty() || rtnl_addr_get_family(address) != AF_INET || (rtnl_addr_get_flags(address) & unusable))
            return;
        const int index = rtnl_addr_get_ifindex(address);
        if (index == loopbackIndex)
            return;
        rtnl_link *const link = this->link(index);
        if (!link || isLoopback(link))
            return;
        nl_addr *local = rtnl_addr_get_local(address);
        if (!local || nl_addr_get_len(local) != sizeof(in_addr))
            return;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, nl_addr_get_binary_addr(local), text, sizeof text))
            result = QString::fromLatin1(text);
    });
    return result;
}
