// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetlinkMessage.h"

#include "Error.h"

#include <QCoreApplication>

#include <netlink/attr.h>
#include <netlink/errno.h>
#include <netlink/msg.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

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

// libnl's parser takes its message as writable, though it only reads it.
template<size_t Size>
void parse(const nlmsghdr *message, int headerSize, nlattr *(&attributes)[Size], const Policy<Size> &policy,
           const char *what)
{
    if (const int error =
            nlmsg_parse(const_cast<nlmsghdr *>(message), headerSize, attributes, int(Size - 1), policy.data());
        error < 0)
        throwNetlinkError(what, error);
}

// libnl's code for an error the kernel sends as a negative errno. Any int
// can arrive, and INT_MIN has no positive counterpart to hand on.
int netlinkErrorOf(int kernelError)
{
    return kernelError == INT_MIN ? NLE_FAILURE : nl_syserr2nlerr(-kernelError);
}

} // namespace

void throwNetlinkError(const char *what, int error)
{
    throw Error(QCoreApplication::translate("Report", "无法读取本机的网络状态"),
                QStringLiteral("Cannot read the %1 from the kernel: %2")
                    .arg(QLatin1String(what), QString::fromUtf8(nl_geterror(error))));
}

bool NetlinkRoute::isDefault() const
{
    return table == RT_TABLE_MAIN && type == RTN_UNICAST && destinationLength == 0
           && (family == AF_INET || family == AF_INET6);
}

std::optional<NetlinkRoute> parseRoute(const nlmsghdr *message)
{
    if (message->nlmsg_type != RTM_NEWROUTE && message->nlmsg_type != RTM_DELROUTE)
        return std::nullopt;
    nlattr *attributes[RTA_MAX + 1];
    parse(message, sizeof(rtmsg), attributes, routePolicy, "routes");
    const auto *header = static_cast<const rtmsg *>(nlmsg_data(message));
    NetlinkRoute route;
    route.removed = message->nlmsg_type == RTM_DELROUTE;
    route.family = header->rtm_family;
    route.table = attributes[RTA_TABLE] ? nla_get_u32(attributes[RTA_TABLE]) : header->rtm_table;
    route.type = header->rtm_type;
    route.destinationLength = header->rtm_dst_len;
    if (const nlattr *multipath = attributes[RTA_MULTIPATH]) {
        // RTNH_OK reads a hop's length before it compares it with what is
        // left, so a hop's header must be known to fit first.
        int length = nla_len(multipath);
        for (auto *hop = static_cast<const rtnexthop *>(nla_data(multipath));
             length >= int(sizeof(rtnexthop)) && RTNH_OK(hop, length);
             length -= RTNH_ALIGN(hop->rtnh_len), hop = RTNH_NEXT(hop))
            route.indexes.push_back(hop->rtnh_ifindex);
    } else if (attributes[RTA_OIF]) {
        route.indexes.push_back(int(nla_get_u32(attributes[RTA_OIF])));
    }
    return route;
}

bool NetlinkAddress::isUsable() const
{
    constexpr unsigned unusable = IFA_F_TENTATIVE | IFA_F_DADFAILED | IFA_F_DEPRECATED;
    return !local.isEmpty() && !(flags & unusable) && (family == AF_INET || scope == RT_SCOPE_UNIVERSE);
}

std::optional<NetlinkAddress> parseAddress(const nlmsghdr *message)
{
    if (message->nlmsg_type != RTM_NEWADDR && message->nlmsg_type != RTM_DELADDR)
        return std::nullopt;
    nlattr *attributes[IFA_MAX + 1];
    parse(message, sizeof(ifaddrmsg), attributes, addressPolicy, "network addresses");
    const auto *header = static_cast<const ifaddrmsg *>(nlmsg_data(message));
    NetlinkAddress address;
    address.removed = message->nlmsg_type == RTM_DELADDR;
    address.index = int(header->ifa_index);
    address.family = header->ifa_family;
    address.scope = header->ifa_scope;
    address.flags = attributes[IFA_FLAGS] ? nla_get_u32(attributes[IFA_FLAGS]) : header->ifa_flags;
    const bool ipv4 = address.family == AF_INET;
    if (ipv4 || address.family == AF_INET6) {
        const nlattr *value = attributes[ipv4 ? IFA_LOCAL : IFA_ADDRESS];
        const int size = ipv4 ? int(sizeof(in_addr)) : int(sizeof(in6_addr));
        if (value && nla_len(value) == size)
            address.local = QByteArray(static_cast<const char *>(nla_data(value)), size);
    }
    return address;
}

std::optional<NetlinkLink> parseLink(const nlmsghdr *message)
{
    if (message->nlmsg_type != RTM_NEWLINK && message->nlmsg_type != RTM_DELLINK)
        return std::nullopt;
    nlattr *attributes[IFLA_MAX + 1];
    parse(message, sizeof(ifinfomsg), attributes, linkPolicy, "network links");
    const auto *header = static_cast<const ifinfomsg *>(nlmsg_data(message));
    NetlinkLink link;
    link.removed = message->nlmsg_type == RTM_DELLINK;
    link.index = header->ifi_index;
    link.arpType = header->ifi_type;
    link.flags = header->ifi_flags;
    // The policy has made sure the name ends within its attribute.
    if (attributes[IFLA_IFNAME])
        link.name = QString::fromUtf8(nla_get_string(attributes[IFLA_IFNAME]));
    return link;
}

void forEachMessage(std::span<const unsigned char> datagram, const std::function<void(const nlmsghdr *)> &visit)
{
    int remaining = int(std::min<size_t>(datagram.size(), INT_MAX));
    // nlmsg_next takes its message as writable, though it only reads it.
    for (auto *message = reinterpret_cast<nlmsghdr *>(const_cast<unsigned char *>(datagram.data()));
         nlmsg_ok(message, remaining); message = nlmsg_next(message, &remaining))
        visit(message);
}

std::optional<NetlinkAnswerEnd> readAnswerDatagram(std::span<const unsigned char> datagram, NetlinkAnswer &answer,
                                                   const std::function<void(const nlmsghdr *)> &take, const char *what)
{
    std::optional<NetlinkAnswerEnd> end;
    const auto read = [&](const nlmsghdr *message) {
        if (end || message->nlmsg_seq != answer.sequence)
            return;
        // The table changed while it was dumped: what came may be incomplete.
        if (message->nlmsg_flags & NLM_F_DUMP_INTR)
            answer.interrupted = true;
        if (message->nlmsg_type == NLMSG_NOOP)
            return;
        if (message->nlmsg_type == NLMSG_DONE) {
            // A dump that failed on the way says so at its end.
            int error = 0;
            if (nlmsg_datalen(message) >= int(sizeof error))
                std::memcpy(&error, nlmsg_data(message), sizeof error);
            if (error < 0)
                throwNetlinkError(what, netlinkErrorOf(error));
            end = answer.interrupted ? NetlinkAnswerEnd::Interrupted : NetlinkAnswerEnd::Complete;
            return;
        }
        if (message->nlmsg_type == NLMSG_ERROR) {
            if (nlmsg_datalen(message) < int(sizeof(nlmsgerr)))
                throwNetlinkError(what, NLE_MSG_TRUNC);
            int error = 0;
            std::memcpy(&error, nlmsg_data(message), sizeof error);
            if (error == 0)
                end = NetlinkAnswerEnd::Complete;
            else if (!answer.dump && (error == -ENODEV || error == -ENOENT))
                end = NetlinkAnswerEnd::NoSuchObject;
            else
                throwNetlinkError(what, netlinkErrorOf(error));
            return;
        }
        take(message);
        if (!answer.dump)
            end = NetlinkAnswerEnd::Complete;
    };
    forEachMessage(datagram, read);
    return end;
}
