// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Sends what it reads on standard input, byte for byte, over one TCP
// connection from SOURCE to HOST:PORT, and prints the answer: a client that
// can write what a real one would not (a PROXY header of its own making),
// from the address it is told. Gives up after five seconds.
// Usage: rawhttp SOURCE HOST PORT < REQUEST

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

bool resolve(const char *host, const char *port, addrinfo **result)
{
    addrinfo hints {};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    return getaddrinfo(host, port, &hints, result) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: rawhttp SOURCE HOST PORT < REQUEST\n", stderr);
        return 2;
    }
    addrinfo *source = nullptr;
    addrinfo *target = nullptr;
    if (!resolve(argv[1], "0", &source) || !resolve(argv[2], argv[3], &target)) {
        std::fputs("rawhttp: addresses must be numeric\n", stderr);
        return 2;
    }
    std::string request;
    for (int c; (c = std::getchar()) != EOF;)
        request.push_back(char(c));

    const int sock = socket(target->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(sock, source->ai_addr, source->ai_addrlen) != 0
        || connect(sock, target->ai_addr, target->ai_addrlen) != 0) {
        std::perror("rawhttp");
        return 1;
    }
    if (send(sock, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        std::perror("rawhttp: send");
        return 1;
    }
    shutdown(sock, SHUT_WR);
    pollfd readable { sock, POLLIN, 0 };
    char buffer[4096];
    while (poll(&readable, 1, 5'000) == 1) {
        const ssize_t received = recv(sock, buffer, sizeof buffer, 0);
        if (received <= 0)
            break;
        std::fwrite(buffer, 1, size_t(received), stdout);
    }
    close(sock);
    freeaddrinfo(source);
    freeaddrinfo(target);
    return 0;
}
