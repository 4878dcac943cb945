// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Prints the text on the Windows clipboard as UTF-8, for the tests that copy
// what a window shows; exits 1 when there is none.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The clipboard, open for as long as this lives.
class OpenClipboardLock
{
public:
    OpenClipboardLock()
        : m_open(OpenClipboard(nullptr))
    { }
    ~OpenClipboardLock()
    {
        if (m_open)
            CloseClipboard();
    }
    OpenClipboardLock(const OpenClipboardLock &) = delete;
    OpenClipboardLock &operator=(const OpenClipboardLock &) = delete;
    bool isOpen() const { return m_open; }

private:
    bool m_open;
};

} // namespace

int main()
{
    const OpenClipboardLock clipboard;
    if (!clipboard.isOpen())
        return 1;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto *text = data ? static_cast<const wchar_t *>(GlobalLock(data)) : nullptr;
    if (!text)
        return 1;
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    GlobalUnlock(data);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return 0;
}
