// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Asks libproxy which proxies a request goes through, for the program that
// started it: it reads one address a line on standard input and answers each
// with one frame, its length in decimal and a line break, then that many
// bytes: the proxies, each followed by a line break, in libproxy's order and
// syntax ("!" and a reason instead, when libproxy finds none). It ends when
// its input ends or the program is gone. The program runs it because libproxy
// fetches PAC files and runs their scripts without a time limit, and a
// process is what can be stopped when it takes too long. Started with
// --prepare, it first looks up URL for itself, so that libproxy has loaded
// its readers of the desktops' settings before the first question.
// Usage: varnoket-proxy [--prepare URL]

#include "ProxyAnswer.h"
#include "UniqueHandle.h"

#include <proxy.h>

#include <netdb.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One service as /etc/services names it, kept with the storage it points into.
struct KnownService
{
    std::string name;
    std::optional<std::string> protocol;
    bool found = false;
    servent entry {};
    std::vector<char> storage;
};

// Looks the service up with the reentrant call, into known's own storage.
void lookUp(KnownService &known)
{
    known.storage.resize(1024);
    for (;;) {
        servent *result = nullptr;
        const int error = getservbyname_r(known.name.c_str(), known.protocol ? known.protocol->c_str() : nullptr,
                                          &known.entry, known.storage.data(), known.storage.size(), &result);
        if (error == ERANGE && known.storage.size() < 65536) {
            known.storage.resize(known.storage.size() * 2);
            continue;
        }
        known.found = error == 0 && result;
        return;
    }
}

} // namespace

// libproxy looks up the default port of the scheme of every address it
// parses, its own "direct://" included, with getservbyname(), and that reads
// /etc/services from its start each time: for a name the file lacks (as it
// lacks "direct"), all of it, most of what a question costs. Defined here
// and exported by the helper, this is the one libproxy's calls reach: each
// name is looked up once for the helper's life (the file names the ports of
// services, which do not change while a program runs). Its answers stay
// valid for as long, which getservbyname() itself never promises.
extern "C" servent *getservbyname(const char *name, const char *protocol)
{
    // Any name a PAC script's answer could bring is remembered up to this
    // many; beyond them, each is looked up afresh.
    constexpr size_t mostRemembered = 32;
    static std::mutex mutex;
    static std::list<KnownService> known; // a list: entries never move
    static KnownService passing;
    if (!name)
        return nullptr;
    const std::lock_guard lock(mutex);
    const std::optional<std::string> wanted = protocol ? std::optional<std::string>(protocol) : std::nullopt;
    for (KnownService &service : known) {
        if (service.name == name && service.protocol == wanted)
            return service.found ? &service.entry : nullptr;
    }
    KnownService &service = known.size() < mostRemembered ? known.emplace_back() : passing;
    service.name = name;
    service.protocol = wanted;
    lookUp(service);
    return service.found ? &service.entry : nullptr;
}

namespace {

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

} // namespace

int main(int argc, char *argv[])
{
    // A lookup can hang for ever: the program being gone ends it all the same.
    // And a PAC script is whatever the network hands out (WPAD): one that
    // lists proxies without end must not take the machine's memory with it.
    // Past the bound the helper ends, which the program reports as a lookup
    // that failed. Checked often enough that a script cannot get far past it.
    // Often while libproxy works, seldom while the helper waits for a question.
    const pid_t program = getppid();
    static std::atomic<bool> lookingUp { false };
    std::thread([program] {
        while (getppid() == program) {
            if (residentBytes() > ProxyAnswer::helperResidentLimit) {
                std::fputs("varnoket-proxy: the proxy settings took more memory than a lookup may\n", stderr);
                _exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(lookingUp ? 20 : 200));
        }
        _exit(1);
    }).detach();

    // One factory for the helper's life: it reads the settings afresh on each
    // question, and a desktop's plugin keeps a reader of its own to watch them.
    const UniqueHandle<pxProxyFactory, px_proxy_factory_free> factory(px_proxy_factory_new());
    if (factory && argc == 3 && std::string(argv[1]) == "--prepare") {
        lookingUp = true;
        const UniqueHandle<char *, px_proxy_factory_free_proxies> proxies(
            px_proxy_factory_get_proxies(factory.get(), argv[2]));
        lookingUp = false;
    }
    for (std::string url; std::getline(std::cin, url);) {
        lookingUp = true;
        const UniqueHandle<char *, px_proxy_factory_free_proxies> proxies(
            factory ? px_proxy_factory_get_proxies(factory.get(), url.c_str()) : nullptr);
        lookingUp = false;
        // libproxy passes what a PAC script returns through as it is: an
        // entry that is no plain address is dropped, not passed on.
        const std::string reply = ProxyAnswer::frame(ProxyAnswer::payloadOf(proxies.get(), url));
        std::fwrite(reply.data(), 1, reply.size(), stdout);
        if (std::fflush(stdout) != 0)
            return 1;
    }
    return 0;
}
