// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A web site that takes connections and never answers: it listens on
// 127.0.0.1:PORT and accepts nothing, so the kernel completes each handshake
// and the request waits. Prints "listening" once it does, and "accepted" once
// the first connection waits in its queue; runs until killed. A line on its
// standard input ("answer") has it answer that connection at last, with
// 200 and the body 203.0.113.7, and say "answered".
// Usage: silent_site PORT

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: silent_site PORT\n", stderr);
        return 2;
    }
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::atoi(argv[1]));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 16) != 0) {
        std::perror("silent_site");
        return 1;
    }
    std::puts("listening");
    std::fflush(stdout);
    pollfd queue { listener, POLLIN, 0 };
    while (poll(&queue, 1, -1) != 1) { }
    std::puts("accepted");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) {
        for (;;)
            pause();
    }
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // The request is in (it was sent before this was asked); what is read of
    // it does not matter.
    char request[4096];
    [[maybe_unused]] const ssize_t received = recv(connection, request, sizeof request, 0);
    const char answer[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n"
                          "Connection: close\r\n\r\n203.0.113.7";
    [[maybe_unused]] const ssize_t sent = send(connection, answer, sizeof answer - 1, MSG_NOSIGNAL);
    close(connection);
    std::puts("answered");
    std::fflush(stdout);
    for (;;)
        pause();
}
