// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the program receives from the proxy settings' helper: frames read
// one after another until one is incomplete or malformed. Each answer read
// is one the helper could have written, and writing it again gives back the
// same frame.

#include "Promise.h"
#include "ProxyAnswer.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ProxyAnswer;
    std::string_view received(reinterpret_cast<const char *>(data), size);
    for (;;) {
        std::string_view payload;
        std::size_t frameSize = 0;
        if (takeFrame(received, payload, frameSize) != FrameStatus::Complete)
            return 0;
        promise(frameSize > 0 && frameSize <= received.size(), "a frame larger than what was received");
        promise(payload.size() <= maxFrameBytes, "a frame over the bound");
        const std::optional<Reading> reading = readPayload(payload);
        if (reading && !reading->failed) {
            promise(!reading->proxies.empty() && reading->proxies.size() <= std::size_t(maxProxies),
                    "an answer with no proxies or too many");
            std::vector<const char *> entries;
            for (const std::string &proxy : reading->proxies)
                entries.push_back(proxy.c_str());
            entries.push_back(nullptr);
            promise(frame(payloadOf(entries.data(), std::string())) == received.substr(0, frameSize),
                    "an answer read that the helper would write otherwise");
        } else if (reading) {
            for (const char c : reading->reason)
                promise(static_cast<unsigned char>(c) >= ' ' && c != 0x7f, "a control character in a reason");
        }
        received.remove_prefix(frameSize);
    }
}
