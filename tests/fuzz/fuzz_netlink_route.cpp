// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A datagram of the kernel's, each of its messages read as a route.

#include "NetlinkEntries.h"
#include "Promise.h"

#include <linux/rtnetlink.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachEntry(data, size, parseRoute, [](const NetlinkRoute &route, std::span<const unsigned char> message) {
        promise(route.indexes.size() * sizeof(rtnexthop) <= message.size(),
                "a route has more hops than its message has room for");
        for (const int index : route.indexes)
            promise(holds(message, index), "a route names a link index its message does not hold");
    });
    return 0;
}
