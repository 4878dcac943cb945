// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Captures the kernel's answers to the questions a report asks, as seeds of
// the netlink fuzz targets: the route, address and link dumps and one link's
// answer, each datagram in a file of its own, as the kernel sent it; then,
// with CHANGES, the notifications the kernel sends while a shell runs them.
// Run in a network namespace with the links of a recipe (capture-netlink.sh).
// Usage: netlinkcapture FOLDER [CHANGES]

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The request: a header, its family header and an attribute asking for no counters.
template<typename Header> std::vector<char> request(int type, int flags, const Header &header)
{
    std::vector<char> bytes(NLMSG_SPACE(sizeof header) + RTA_SPACE(sizeof(unsigned)));
    auto *message = reinterpret_cast<nlmsghdr *>(bytes.data());
    message->nlmsg_len = unsigned(bytes.size());
    message->nlmsg_type = static_cast<unsigned short>(type);
    message->nlmsg_flags = static_cast<unsigned short>(NLM_F_REQUEST | flags);
    message->nlmsg_seq = 1; // as the fuzz target's request is numbered
    std::memcpy(NLMSG_DATA(message), &header, sizeof header);
    auto *mask = reinterpret_cast<rtattr *>(bytes.data() + NLMSG_SPACE(sizeof header));
    mask->rta_type = IFLA_EXT_MASK;
    mask->rta_len = RTA_LENGTH(sizeof(unsigned));
    const unsigned skipStats = RTEXT_FILTER_SKIP_STATS;
    std::memcpy(RTA_DATA(mask), &skipStats, sizeof skipStats);
    if (type != RTM_GETLINK)
        message->nlmsg_len = NLMSG_SPACE(sizeof header);
    return bytes;
}

// Sends the request and writes each datagram of its answer to FOLDER/TARGET/NAME-N,
// with the answer target's leading byte there.
bool capture(int socket, const std::vector<char> &bytes, const std::string &folder, const std::string &target,
             const std::string &name)
{
    if (send(socket, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        return false;
    const bool dump = reinterpret_cast<const nlmsghdr *>(bytes.data())->nlmsg_flags & NLM_F_DUMP;
    for (int part = 1; part <= 100; ++part) {
        std::vector<char> datagram(65536);
        const ssize_t size = recv(socket, datagram.data(), datagram.size(), 0);
        if (size <= 0)
            return false;
        datagram.resize(size_t(size));
        const std::string file = name + "-" + std::to_string(part);
        if (!target.empty())
            std::ofstream(folder + "/" + target + "/" + file, std::ios::binary).write(datagram.data(), size);
        std::ofstream answer(folder + "/fuzz_netlink_answer/" + file, std::ios::binary);
        answer.put(dump ? 1 : 0).write(datagram.data(), size);
        const auto *last = reinterpret_cast<const nlmsghdr *>(datagram.data());
        for (int left = int(size); NLMSG_OK(last, left); last = NLMSG_NEXT(last, left)) {
            if (last->nlmsg_type == NLMSG_DONE || last->nlmsg_type == NLMSG_ERROR || !dump)
                return true;
        }
    }
    return false;
}

// Runs changes in a shell, then writes every notification they brought to
// FOLDER/fuzz_netlink_{route,address,link}/captured-notifications-N, each
// datagram where its first message's kind belongs.
bool captureNotifications(const std::string &folder, const std::string &changes)
{
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl groups {};
    groups.nl_family = AF_NETLINK;
    groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE;
    if (socket < 0 || bind(socket, reinterpret_cast<const sockaddr *>(&groups), sizeof groups) != 0) {
        std::perror("netlink notifications");
        return false;
    }
    if (std::system(changes.c_str()) != 0) {
        std::fprintf(stderr, "the changes failed: %s\n", changes.c_str());
        return false;
    }
    for (int part = 1; part <= 200; ++part) {
        std::vector<char> datagram(65536);
        const ssize_t size = recv(socket, datagram.data(), datagram.size(), MSG_DONTWAIT);
        if (size <= 0)
            break;
        const int type = reinterpret_cast<const nlmsghdr *>(datagram.data())->nlmsg_type;
        const char *target = type == RTM_NEWROUTE || type == RTM_DELROUTE ? "fuzz_netlink_route"
                             : type == RTM_NEWADDR || type == RTM_DELADDR ? "fuzz_netlink_address"
                                                                          : "fuzz_netlink_link";
        std::ofstream(folder + "/" + target + "/captured-notifications-" + std::to_string(part), std::ios::binary)
            .write(datagram.data(), size);
    }
    close(socket);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: netlinkcapture FOLDER [CHANGES]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket < 0) {
        std::perror("netlink");
        return 1;
    }
    rtmsg routes {};
    ifaddrmsg addresses {};
    ifinfomsg links {};
    ifinfomsg loopback {};
    loopback.ifi_index = 1;
    ifinfomsg missing {};
    missing.ifi_index = 999;
    const bool captured =
        capture(socket, request(RTM_GETROUTE, NLM_F_DUMP, routes), folder, "fuzz_netlink_route", "captured-routes")
        && capture(socket, request(RTM_GETADDR, NLM_F_DUMP, addresses), folder, "fuzz_netlink_address",
                   "captured-addresses")
        && capture(socket, request(RTM_GETLINK, NLM_F_DUMP, links), folder, "fuzz_netlink_link", "captured-links")
        && capture(socket, request(RTM_GETLINK, 0, loopback), folder, "fuzz_netlink_link", "captured-loopback")
        && capture(socket, request(RTM_GETLINK, 0, missing), folder, std::string(), "captured-no-such-link");
    close(socket);
    if (captured && argc == 3)
        return captureNotifications(folder, argv[2]) ? 0 : 1;
    if (!captured)
        std::fprintf(stderr, "the kernel's answer could not be captured\n");
    return captured ? 0 : 1;
}
