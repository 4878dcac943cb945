// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A datagram of the kernel's, each of its messages read as a route.

#include "Error.h"
#include "NetlinkMessage.h"
#include "Promise.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The kernel's datagrams start aligned, and so does this copy.
    const std::vector<unsigned char> datagram(data, data + size);
    forEachMessage(datagram, [](const nlmsghdr *message) {
        std::optional<NetlinkRoute> route;
        try {
            route = parseRoute(message);
        } catch (const Error &) {
            return;
        }
        if (!route)
            return;
        const std::span bytes(reinterpret_cast<const unsigned char *>(message), message->nlmsg_len);
        promise(route->indexes.size() * sizeof(rtnexthop) <= message->nlmsg_len,
                "a route has more hops than its message has room for");
        for (const int index : route->indexes)
            promise(holds(bytes, index), "a route names a link index its message does not hold");
    });
    return 0;
}
