// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "KernelNetwork.h"

#include "Error.h"
#include "UniqueHandle.h"

#include <QCoreApplication>
#include <QFile>

#include <netlink/attr.h>
#include <netlink/errno.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_addr.h>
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

[[noreturn]] void throwNetlinkError(const char *what, int error)
{
    throw Error(QCoreApplication::translate("Report", "无法读取本机的网络状态"),
                QStringLiteral("Cannot read the %1 from the kernel: %2")
                    .arg(QLatin1String(what), QString::fromUtf8(nl_geterror(error))));
}

// Which attributes are read here, and what each must hold to be read.
template<size_t Size> using Policy = std::array<nla_policy, Size>;

constexpr Policy<RTA_MAX + 1> routePolicy = [] {
    Policy<RTA_MAX + 1> policy {};
    policy[RTA_TABLE].type = NLA_U32;
    policy[RTA_OIF].type = NLA_U32;
    policy[RTA_MULTIPATH].type = NLA_NESTED;
    return policy;
}();

constexpr Policy<IFLA_MAX + 1> linkPolicy = [] {
    Policy<IFLA_MAX + 1> policy {};
    policy[IFLA_IFNAME].type = NLA_STRING;
    policy[IFLA_IFNAME].maxlen = IFNAMSIZ;
    return policy;
}();

constexpr Policy<IFA_MAX + 1> addressPolicy = [] {
    Policy<IFA_MAX + 1> policy {};
    policy[IFA_FLAGS].type = NLA_U32;
    return policy;
}();

template<size_t Size>
void parse(nlmsghdr *message, int headerSize, nlattr *(&attributes)[Size], const Policy<Size> &policy,
           const char *what)
{
    if (const int error = nlmsg_parse(message, headerSize, attributes, int(Size - 1), policy.data()); error < 0)
        throwNetlinkError(what, error);
}

// How the kernel's answer to a request ended.
enum class Answer { Complete, Interrupted, NoSuchObject };

// Sends the request, then reads its answer to the end, handing each of its
// messages to take: every part of a dump, or the one message that answers a
// question. What is not this request's answer from the kernel (a message
// left from an earlier question, or one from another process) is passed over.
template<typename Take> Answer exchange(nl_sock *socket, nl_msg *request, Take take, const char *what)
{
    if (const int error = nl_send_auto(socket, request); error < 0)
        throwNetlinkError(what, error);
    const nlmsghdr *const sent = nlmsg_hdr(request);
    const bool dump = (sent->nlmsg_flags & NLM_F_DUMP) == NLM_F_DUMP;
    const unsigned sequence = sent->nlmsg_seq;
    bool interrupted = false;
    for (;;) {
        sockaddr_nl peer {};
        unsigned char *received = nullptr;
        const int size = nl_recv(socket, &peer, &received, nullptr);
        if (size < 0)
            throwNetlinkError(what, size);
        if (size == 0)
            throwNetlinkError(what, NLE_FAILURE);
        const UniqueHandle<unsigned char, std::free> answer(received);
        if (peer.nl_pid != 0)
            continue;
        int remaining = size;
        for (nlmsghdr *message = reinterpret_cast<nlmsghdr *>(received); nlmsg_ok(message, remaining);
             message = nlmsg_next(message, &remaining)) {
            if (message->nlmsg_seq != sequence)
                continue;
            // The table changed while it was dumped: what came may be incomplete.
            if (message->nlmsg_flags & NLM_F_DUMP_INTR)
                interrupted = true;
            if (message->nlmsg_type == NLMSG_NOOP)
                continue;
            if (message->nlmsg_type == NLMSG_DONE) {
                // A dump that failed on the way says so at its end.
                int error = 0;
                if (nlmsg_datalen(message) >= int(sizeof error))
                    std::memcpy(&error, nlmsg_data(message), sizeof error);
                if (error < 0)
                    throwNetlinkError(what, nl_syserr2nlerr(-error));
                return interrupted ? Answer::Interrupted : Answer::Complete;
            }
            if (message->nlmsg_type == NLMSG_ERROR) {
                if (nlmsg_datalen(message) < int(sizeof(nlmsgerr)))
                    throwNetlinkError(what, NLE_MSG_TRUNC);
                const int error = static_cast<const nlmsgerr *>(nlmsg_data(message))->error;
                if (error == 0)
                    return Answer::Complete;
                if (!dump && (error == -ENODEV || error == -ENOENT))
                    return Answer::NoSuchObject;
                throwNetlinkError(what, nl_syserr2nlerr(-error));
            }
            take(message);
            if (!dump)
                return Answer::Complete;
        }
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
        const auto take = [&](nlmsghdr *message) {
            if (std::optional<Entry> entry = parse(message))
                entries.push_back(std::move(*entry));
        };
        const Answer answer = exchange(socket, request.get(), take, what);
        if (answer == Answer::Interrupted && attempt < attempts)
            continue;
        if (answer == Answer::Interrupted)
            throwNetlinkError(what, NLE_DUMP_INTR);
        return entries;
    }
}

// The links a route of the main table to anywhere leaves through, in its
// order; nothing for any other route. Checked here too: a kernel without
// strict checking ignores the request's filters.
struct DefaultRoute
{
    int family = AF_UNSPEC;
    std::vector<int> indexes; // of the links it leaves through
};

std::optional<DefaultRoute> defaultRoute(nlmsghdr *message)
{
    if (message->nlmsg_type != RTM_NEWROUTE)
        return std::nullopt;
    nlattr *attributes[RTA_MAX + 1];
    parse(message, sizeof(rtmsg), attributes, routePolicy, "routes");
    const auto *route = static_cast<const rtmsg *>(nlmsg_data(message));
    const unsigned table = attributes[RTA_TABLE] ? nla_get_u32(attributes[RTA_TABLE]) : route->rtm_table;
    if (table != RT_TABLE_MAIN || route->rtm_type != RTN_UNICAST || route->rtm_dst_len != 0
        || (route->rtm_family != AF_INET && route->rtm_family != AF_INET6))
        return std::nullopt;
    DefaultRoute defaultRoute;
    defaultRoute.family = route->rtm_family;
    std::vector<int> &indexes = defaultRoute.indexes;
    if (const nlattr *multipath = attributes[RTA_MULTIPATH]) {
        int length = nla_len(multipath);
        for (auto *hop = static_cast<const rtnexthop *>(nla_data(multipath)); RTNH_OK(hop, length);
             length -= RTNH_ALIGN(hop->rtnh_len), hop = RTNH_NEXT(hop))
            indexes.push_back(hop->rtnh_ifindex);
    } else if (attributes[RTA_OIF]) {
        indexes.push_back(int(nla_get_u32(attributes[RTA_OIF])));
    }
    return defaultRoute;
}

// An IPv4 address the machine can speak from, and the link it is on.
// An address of a link, by the link's index: IPv4's or IPv6's bytes.
struct Address
{
    int index = 0;
    int family = AF_UNSPEC;
    unsigned char bytes[sizeof(in6_addr)] = {};
};

// A usable address of family. Addresses still being checked for duplicates,
// found duplicate, or past their preferred lifetime are not the ones the
// machine speaks from. An IPv6 one has global scope (unique local addresses
// have it too, as private IPv4 ones are usable), never a link-local one.
std::optional<Address> usableAddress(nlmsghdr *message, int family)
{
    if (message->nlmsg_type != RTM_NEWADDR)
        return std::nullopt;
    nlattr *attributes[IFA_MAX + 1];
    parse(message, sizeof(ifaddrmsg), attributes, addressPolicy, "network addresses");
    const auto *address = static_cast<const ifaddrmsg *>(nlmsg_data(message));
    constexpr unsigned unusable = IFA_F_TENTATIVE | IFA_F_DADFAILED | IFA_F_DEPRECATED;
    const unsigned flags = attributes[IFA_FLAGS] ? nla_get_u32(attributes[IFA_FLAGS]) : address->ifa_flags;
    // IPv4's local address; IPv6 has no peer address, only this one.
    const bool ipv4 = family == AF_INET;
    const nlattr *value = attributes[ipv4 ? IFA_LOCAL : IFA_ADDRESS];
    const int size = ipv4 ? int(sizeof(in_addr)) : int(sizeof(in6_addr));
    if (address->ifa_family != family || (flags & unusable) || !value || nla_len(value) != size
        || (!ipv4 && address->ifa_scope != RT_SCOPE_UNIVERSE))
        return std::nullopt;
    Address result;
    result.index = int(address->ifa_index);
    result.family = family;
    std::memcpy(result.bytes, nla_data(value), size_t(size));
    return result;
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
    const auto take = [&](nlmsghdr *message) {
        if (message->nlmsg_type != RTM_NEWLINK)
            return;
        nlattr *attributes[IFLA_MAX + 1];
        parse(message, sizeof(ifinfomsg), attributes, linkPolicy, "network links");
        const auto *answer = static_cast<const ifinfomsg *>(nlmsg_data(message));
        if (answer->ifi_index != index)
            return;
        link.exists = true;
        link.arpType = answer->ifi_type;
        link.flags = answer->ifi_flags;
        if (attributes[IFLA_IFNAME])
            link.name = QString::fromUtf8(nla_get_string(attributes[IFLA_IFNAME]));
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

QList<RouteLink> KernelNetwork::defaultRouteLinks(AddressFamilies *present) const
{
    rtmsg filter {};
    filter.rtm_family = AF_UNSPEC;
    filter.rtm_table = RT_TABLE_MAIN;
    filter.rtm_type = RTN_UNICAST;
    const std::vector<DefaultRoute> routes =
        dump<DefaultRoute>(m_socket.get(), RTM_GETROUTE, filter, defaultRoute, "routes");

    AddressFamilies families;
    QList<int> seen;
    QList<RouteLink> result;
    for (const DefaultRoute &route : routes) {
        for (const int index : route.indexes) {
            const Link link = this->link(index);
            if (!link.exists || isLoopback(link) || !(link.flags & IFF_UP))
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
    return firstAddress(AF_INET6);
}

QString KernelNetwork::firstAddress(int family) const
{
    ifaddrmsg filter {};
    filter.ifa_family = family;
    const std::vector<Address> addresses = dump<Address>(
        m_socket.get(), RTM_GETADDR, filter, [family](nlmsghdr *message) { return usableAddress(message, family); },
        "network addresses");

    for (const Address &address : addresses) {
        if (address.index == loopbackIndex)
            continue;
        const Link link = this->link(address.index);
        if (!link.exists || isLoopback(link))
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (inet_ntop(family, address.bytes, text, sizeof text))
            return QString::fromLatin1(text);
    }
    return QString();
}

bool KernelNetwork::isLoopback(const Link &link)
{
    return link.arpType == ARPHRD_LOOPBACK || (link.flags & IFF_LOOPBACK);
}
