// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <string>

// What the proxy settings' helper answers, and the bounds both ends keep.
namespace ProxyAnswer {

// libcurl takes one proxy, the first; the few after it are kept so that an
// answer still says what else libproxy offered, and no more, so that no
// script can make an answer large.
constexpr int maxProxies = 4;
// A proxy's address: a scheme, a host name of at most 253 bytes and a port.
constexpr std::size_t maxEntryBytes = 1024;
// A frame: the proxies each with its line break, or "!" and a reason.
constexpr std::size_t maxFrameBytes = maxProxies * (maxEntryBytes + 1) + 2048;

// The helper's resident memory: libproxy with its plugins and a PAC
// script's JavaScript engine hold about 11 MiB; the bound leaves room for any
// sane script, and none for one that lists proxies without end. Resident
// memory, not an rlimit of the address space or data: JavaScriptCore maps
// 128 GiB of writable address space up front, and aborts without it.
constexpr long helperResidentLimit = 256L * 1024 * 1024;

// An entry as libproxy gives it is passed on only as a plain address: of
// bounded length, without blanks or control characters (a line break
// inside one would split the answer).
inline bool isPlainEntry(const char *entry)
{
    std::size_t length = 0;
    for (; entry[length]; ++length) {
        const unsigned char c = static_cast<unsigned char>(entry[length]);
        if (c <= ' ' || c == 0x7f || length >= maxEntryBytes)
            return false;
    }
    return length > 0;
}

// text with each control character as "?", for a reason an answer gives.
inline std::string printable(std::string text)
{
    for (char &c : text) {
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7f)
            c = '?';
    }
    return text;
}

} // namespace ProxyAnswer
