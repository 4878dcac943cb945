// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A datagram of the kernel's, each of its messages read as a link.

#include "NetlinkEntries.h"
#include "Promise.h"

#include <linux/if.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachEntry(data, size, parseLink, [](const NetlinkLink &link, std::span<const unsigned char> message) {
        promise(link.name.size() < IFNAMSIZ, "a link's name longer than any the kernel gives");
        promise(!link.name.contains(QChar(0)), "a link's name holds its terminator");
        promise(holds(message, link.index), "a link with an index its message does not hold");
    });
    return 0;
}
