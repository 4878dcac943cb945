// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A datagram of the kernel's, each of its messages read as an address.

#include "NetlinkEntries.h"
#include "Promise.h"

#include <sys/socket.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachEntry(data, size, parseAddress, [](const NetlinkAddress &address, std::span<const unsigned char> message) {
        const qsizetype length = address.family == AF_INET ? 4 : address.family == AF_INET6 ? 16 : 0;
        promise(address.local.isEmpty() || address.local.size() == length,
                "an address has a length other than its family's");
        const QByteArrayView bytes(message.data(), qsizetype(message.size()));
        promise(bytes.indexOf(address.local) >= 0, "an address its message does not hold");
        promise(holds(message, address.index), "an address names a link index its message does not hold");
        promise(!address.isUsable() || !address.local.isEmpty(), "a usable address without its bytes");
    });
    return 0;
}
