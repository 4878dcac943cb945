// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Error.h"
#include "NetlinkMessage.h"

#include <linux/netlink.h>

#include <cstdint>
#include <span>
#include <vector>

// Each message of the datagram a target is given, read by parse, as the
// questions and the notifications read them; check gets every entry read,
// with the bytes of its message. A message parse refuses is no entry.
template<typename Parse, typename Check> void forEachEntry(const uint8_t *data, size_t size, Parse parse, Check check)
{
    // The kernel's datagrams start aligned, and so does this copy.
    const std::vector<unsigned char> datagram(data, data + size);
    forEachMessage(datagram, [&](const nlmsghdr *message) {
        decltype(parse(message)) entry;
        try {
            entry = parse(message);
        } catch (const Error &) {
            return;
        }
        if (entry)
            check(*entry, std::span(reinterpret_cast<const unsigned char *>(message), message->nlmsg_len));
    });
}
