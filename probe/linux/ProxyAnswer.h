// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// An entry as libproxy gives it is passed on only as a proxy's address: a
// scheme, "://" and the rest ("http://proxy:3128", "direct://"), of bounded
// length, without blanks or control characters (a line break inside one
// would split the answer). Anything else is dropped: "!" in front would read
// as the helper's own failure.
inline bool isPlainEntry(std::string_view entry)
{
    if (entry.empty() || entry.size() > maxEntryBytes)
        return false;
    for (const char c : entry) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return false;
    }
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const std::size_t schemeEnd = entry.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0 || !isLetter(entry[0]))
        return false;
    for (const char c : entry.substr(0, schemeEnd)) {
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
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

// The answer to a question for url from libproxy's entries (a list that
// ends with a null pointer, or none): the plain ones, up to maxProxies, each
// with its line break, in libproxy's order; "!" and a reason when none is.
inline std::string payloadOf(const char *const *entries, const std::string &url)
{
    std::string payload;
    int kept = 0;
    for (const char *const *entry = entries; entry && *entry && kept < maxProxies; ++entry) {
        if (!isPlainEntry(*entry))
            continue;
        payload.append(*entry).append(1, '\n');
        ++kept;
    }
    // The address is the program's own question, cut to an entry's bound so
    // that the answer stays within a frame's whatever it was.
    if (payload.empty())
        payload = "!libproxy found no way to " + printable(url.substr(0, maxEntryBytes));
    return payload;
}

// The frame that carries an answer: its length in decimal, a line break,
// then the answer's bytes.
inline std::string frame(std::string_view payload)
{
    return std::to_string(payload.size()) + '\n' + std::string(payload);
}

// What the front of a stream of frames holds.
enum class FrameStatus {
    Incomplete, // not yet a whole frame: more is to be read
    Complete, // a whole frame
    Malformed, // no frame: the stream is out of step
};

// Looks for a whole frame at the front of received: when there is one, its
// answer's bytes and how much of received it takes. Its length is digits
// alone, no more than any frame may carry.
inline FrameStatus takeFrame(std::string_view received, std::string_view &payload, std::size_t &frameSize)
{
    constexpr std::size_t maxLengthDigits = [] {
        std::size_t digits = 1;
        for (std::size_t rest = maxFrameBytes; rest >= 10; rest /= 10)
            ++digits;
        return digits;
    }();
    const std::size_t lineEnd = received.find('\n');
    if (lineEnd == std::string_view::npos)
        return received.size() > maxLengthDigits ? FrameStatus::Malformed : FrameStatus::Incomplete;
    // One way to write each length: no sign, blank or leading zero.
    if (lineEnd == 0 || lineEnd > maxLengthDigits || (received[0] == '0' && lineEnd > 1))
        return FrameStatus::Malformed;
    std::size_t length = 0;
    for (const char c : received.substr(0, lineEnd)) {
        if (c < '0' || c > '9')
            return FrameStatus::Malformed;
        length = length * 10 + std::size_t(c - '0');
    }
    if (length > maxFrameBytes)
        return FrameStatus::Malformed;
    if (received.size() - lineEnd - 1 < length)
        return FrameStatus::Incomplete;
    payload = received.substr(lineEnd + 1, length);
    frameSize = lineEnd + 1 + length;
    return FrameStatus::Complete;
}

// What an answer says: the proxies in order (none: direct), or the reason
// libproxy gave none.
struct Reading
{
    bool failed = false;
    std::string reason; // of the failure, printable
    std::vector<std::string> proxies;
};

// An answer as payloadOf() writes it; nullopt for anything else: a proxy
// without its line break (the frame was cut short or is out of step), or
// one that is not a plain entry, or more of them than an answer holds.
inline std::optional<Reading> readPayload(std::string_view payload)
{
    Reading reading;
    if (!payload.empty() && payload.front() == '!') {
        reading.failed = true;
        reading.reason = printable(std::string(payload.substr(1)));
        return reading;
    }
    if (payload.empty() || payload.back() != '\n')
        return std::nullopt;
    for (std::size_t start = 0; start < payload.size();) {
        const std::size_t end = payload.find('\n', start);
        const std::string_view entry = payload.substr(start, end - start);
        if (!isPlainEntry(entry) || reading.proxies.size() == std::size_t(maxProxies))
            return std::nullopt;
        reading.proxies.emplace_back(entry);
        start = end + 1;
    }
    return reading;
}

} // namespace ProxyAnswer
