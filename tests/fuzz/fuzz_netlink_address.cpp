// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A datagram of the kernel's, each of its messages read as an address.

#include "Error.h"
#include "NetlinkMessage.h"
#include "Promise.h"

#include <linux/netlink.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<unsigned char> datagram(data, data + size);
    forEachMessage(datagram, [](const nlmsghdr *message) {
        std::optional<NetlinkAddress> address;
        try {
            address = parseAddress(message);
        } catch (const Error &) {
            return;
        }
        if (!address)
            return;
        const std::span bytes(reinterpret_cast<const unsigned char *>(message), message->nlmsg_len);
        const qsizetype size = address->family == AF_INET ? 4 : address->family == AF_INET6 ? 16 : 0;
        promise(address->local.isEmpty() || address->local.size() == size,
                "an address has a length other than its family's");
        promise(QByteArrayView(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))
                        .indexOf(address->local)
                    >= 0,
                "an address its message does not hold");
        promise(holds(bytes, address->index), "an address names a link index its message does not hold");
        promise(!address->isUsable() || !address->local.isEmpty(), "a usable address without its bytes");
    });
    return 0;
}
