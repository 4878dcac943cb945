// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Asks libproxy which proxies a request goes through, for the program that
// started it: it reads one address a line on standard input and answers each
// with the proxies, one a line in libproxy's order and syntax, then an empty
// line ("!" and a reason instead, when libproxy finds none). It ends when its
// input ends or the program is gone. The program runs it because libproxy
// fetches PAC files and runs their scripts without a time limit, and a
// process is what can be stopped when it takes too long.
// Usage: varnoket-proxy

#include "UniqueHandle.h"

#include <proxy.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

int main()
{
    // A lookup can hang for ever: the program being gone ends it all the same.
    const pid_t program = getppid();
    std::thread([program] {
        while (getppid() == program)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        _exit(1);
    }).detach();

    // One factory for the helper's life: it reads the settings afresh on each
    // question, and a desktop's plugin keeps a reader of its own to watch them.
    const UniqueHandle<pxProxyFactory, px_proxy_factory_free> factory(px_proxy_factory_new());
    for (std::string url; std::getline(std::cin, url);) {
        const UniqueHandle<char *, px_proxy_factory_free_proxies> proxies(
            factory ? px_proxy_factory_get_proxies(factory.get(), url.c_str()) : nullptr);
        if (!proxies || !proxies.get()[0]) {
            std::printf("!libproxy found no way to %s\n\n", url.c_str());
        } else {
            for (char **proxy = proxies.get(); *proxy; ++proxy)
                std::printf("%s\n", *proxy);
            std::printf("\n");
        }
        if (std::fflush(stdout) != 0)
            return 1;
    }
    return 0;
}
