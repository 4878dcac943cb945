// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the proxy settings' helper writes for libproxy's entries: the input
// is the question's address, then the entries, each after a NUL byte. What
// it writes, the program reads back the same: the plain entries in their
// order, or the failure when there is none.

#include "Promise.h"
#include "ProxyAnswer.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ProxyAnswer;
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t end = input.find('\0', start);
        pieces.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    const std::string url = pieces.front();
    std::vector<const char *> entries;
    std::vector<std::string> plain;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        entries.push_back(pieces[i].c_str());
        if (isPlainEntry(pieces[i]) && plain.size() < std::size_t(maxProxies))
            plain.push_back(pieces[i]);
    }
    entries.push_back(nullptr);

    const std::string written = frame(payloadOf(entries.data(), url));
    std::string_view payload;
    std::size_t frameSize = 0;
    promise(takeFrame(written, payload, frameSize) == FrameStatus::Complete && frameSize == written.size(),
            "a frame written that is not read as one whole frame");
    const std::optional<Reading> reading = readPayload(payload);
    promise(reading.has_value(), "an answer written that is refused");
    promise(reading->failed == plain.empty(), "an answer read as a failure, or a failure as an answer");
    promise(reading->failed || reading->proxies == plain, "the proxies read are not those written");
    return 0;
}
