// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A datagram of the kernel's, each of its messages read as a link.

#include "Error.h"
#include "NetlinkMessage.h"
#include "Promise.h"

#include <linux/if.h>
#include <linux/netlink.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<unsigned char> datagram(data, data + size);
    forEachMessage(datagram, [](const nlmsghdr *message) {
        std::optional<NetlinkLink> link;
        try {
            link = parseLink(message);
        } catch (const Error &) {
            return;
        }
        if (!link)
            return;
        const std::span bytes(reinterpret_cast<const unsigned char *>(message), message->nlmsg_len);
        promise(link->name.size() < IFNAMSIZ, "a link's name longer than any the kernel gives");
        promise(!link->name.contains(QChar(0)), "a link's name holds its terminator");
        promise(holds(bytes, link->index), "a link with an index its message does not hold");
    });
    return 0;
}
