// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Asks libproxy which proxies a request for one address goes through, and
// prints them one a line, in libproxy's order and syntax. The program runs it
// for each report: libproxy fetches PAC files and runs their scripts without
// a time limit, and a process is what can be stopped when it takes too long.
// Usage: varnoket-proxy URL

#include "UniqueHandle.h"

#include <proxy.h>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: varnoket-proxy URL\n", stderr);
        return 2;
    }
    // Ends with the program, even one that was killed before it could end this.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 1;

    const UniqueHandle<pxProxyFactory, px_proxy_factory_free> factory(px_proxy_factory_new());
    if (!factory) {
        std::fputs("varnoket-proxy: libproxy cannot read the proxy settings\n", stderr);
        return 1;
    }
    const UniqueHandle<char *, px_proxy_factory_free_proxies> proxies(
        px_proxy_factory_get_proxies(factory.get(), argv[1]));
    if (!proxies || !proxies.get()[0]) {
        std::fprintf(stderr, "varnoket-proxy: no proxy found for %s\n", argv[1]);
        return 1;
    }
    for (char **proxy = proxies.get(); *proxy; ++proxy)
        std::printf("%s\n", *proxy);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
