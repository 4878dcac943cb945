// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The kernel's answer to a request numbered 1: the first byte says whether
// it was a dump (its lowest bit), the rest is one datagram. Every message
// handed on is read by the parser of its kind, as the questions do.

#include "Error.h"
#include "NetlinkMessage.h"
#include "Promise.h"

#include <linux/netlink.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    NetlinkAnswer answer;
    answer.sequence = 1;
    answer.dump = data[0] & 1;
    const std::vector<unsigned char> datagram(data + 1, data + size);
    const unsigned char *const begin = datagram.data();
    const unsigned char *const end = begin + datagram.size();
    int taken = 0;
    const auto take = [&](const nlmsghdr *message) {
        const auto *first = reinterpret_cast<const unsigned char *>(message);
        promise(first >= begin && first + message->nlmsg_len <= end, "a message handed on past its datagram");
        promise(message->nlmsg_seq == answer.sequence, "another request's message handed on");
        promise(answer.dump || taken == 0, "a question's answer handed on twice");
        ++taken;
        parseRoute(message);
        parseAddress(message);
        parseLink(message);
    };
    try {
        const std::optional<NetlinkAnswerEnd> ended = readAnswerDatagram(datagram, answer, take, "routes");
        promise(!ended || *ended != NetlinkAnswerEnd::NoSuchObject || !answer.dump, "a dump with no such object");
        promise(answer.dump || !taken || ended, "a question's answer taken, but not ended");
    } catch (const Error &) { }
    return 0;
}
