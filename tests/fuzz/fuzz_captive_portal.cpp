// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The address page's answer judged whole: two bytes of status (100 to 599),
// then the body as UTF-8 text. Whatever a portal's page says, the sign-in
// page named is a web address without a user part, and the report's line
// holds nothing but its sentence and a host.

#include "CaptivePortal.h"
#include "Promise.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    HttpAnswer answer;
    answer.status = 100 + (data[0] | data[1] << 8) % 500;
    answer.text = QString::fromUtf8(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const std::optional<CaptivePortal> portal = CaptivePortal::recognise(answer);
    if (!portal)
        return 0;
    const QUrl page = portal->loginPage();
    if (!page.isEmpty()) {
        promise(page.isValid() && (page.scheme() == QLatin1String("http") || page.scheme() == QLatin1String("https")),
                "a sign-in page that is no web address");
        promise(!page.host().isEmpty(), "a sign-in page without a host");
        promise(page.userInfo().isEmpty() && !page.hasFragment(), "a sign-in page with a user part or fragment");
    }
    for (const QChar c : portal->reportText())
        promise(c.unicode() >= 0x20 && c.unicode() != 0x7f, "a control character in the report's line");
    return 0;
}
