// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A report on a machine with IPv4 and IPv6 against one on a machine with IPv4
// alone, the site given by name, which answers each request 200 ms after it
// came (a server of the benchmark's own: this kernel has no netem): both
// families are asked at once, so the dual-stack report should take no longer
// than the other. Medians over interleaved reports. Run in a network
// namespace of its own (scripts/bench.sh uses isolated.sh), as the tests
// make them, with dnsmasq for the name.

#include "Error.h"
#include "IsolatedNetwork.h"
#include "ListReportView.h"
#include "LocalAddress.h"
#include "NameServer.h"
#include "NetworkReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Builds a small network inside its own namespace, serves a slow site from it, and times reports
// with and without an IPv6 route. Control runs in main(): namespace, addresses, name server, site,
// then the timed loop. The site answers from its own threads while timeReport() runs the report
// and checks its length. The medians of both series and their ratio go to standard output.
constexpr int port = 8080;
constexpr auto delay = std::chrono::milliseconds(200);

// Answers every request with the client's address, 200 ms after it came, on
// a thread for each connection: two at once wait 200 ms each, not 400.
class DelayedSite
{
public:
    // Both sockets listen before the thread starts, and m_listeners stays unchanged from then on,
    // so serve() reads it without a lock. An address that cannot be bound leaves fewer than two
    // listeners, which isListening() reports.
    DelayedSite()
    {
        sockaddr_in v4 {};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        inet_pton(AF_INET, "203.0.113.5", &v4.sin_addr);
        sockaddr_in6 v6 {};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        inet_pton(AF_INET6, "2001:db8:5::5", &v6.sin6_addr);
        listen(reinterpret_cast<sockaddr *>(&v4), sizeof v4);
        listen(reinterpret_cast<sockaddr *>(&v6), sizeof v6);
        m_thread = std::thread([this] { serve(); });
    }

    // Joins before closing, because serve() still polls the listeners until it sees m_stopping;
    // closing them first could let it poll a reused descriptor number.
    ~DelayedSite()
    {
        m_stopping = true;
        m_thread.join();
        for (const int listener : m_listeners)
            close(listener);
    }

    bool isListening() const { return m_listeners.size() == 2; }

private:
    void listen(const sockaddr *address, socklen_t size)
    {
        const int listener = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(listener, address, size) == 0 && ::listen(listener, 16) == 0)
            m_listeners.push_back(listener);
        else
            close(listener);
    }

    // Accepts on both listeners and gives each connection a thread, so a slow answer on one family
    // never holds up the other.
    void serve()
    {
        std::vector<std::thread> answering;
        while (!m_stopping) {
            std::vector<pollfd> waiting;
            for (const int listener : m_listeners)
                waiting.push_back({ listener, POLLIN, 0 });
            // The timeout bounds how long the destructor waits: m_stopping is looked at again
            // after at most 100 ms, even when no client comes.
            if (poll(waiting.data(), waiting.size(), 100) <= 0)
                continue;
            for (const pollfd &ready : waiting) {
                if (!(ready.revents & POLLIN))
                    continue;
                sockaddr_storage peer {};
                socklen_t size = sizeof peer;
                const int connection = accept4(ready.fd, reinterpret_cast<sockaddr *>(&peer), &size, SOCK_CLOEXEC);
                // The peer is captured by value, since the thread outlives this pass of the loop.
                if (connection >= 0)
                    answering.emplace_back([connection, peer] { answer(connection, peer); });
            }
        }
        // Destroying a std::thread that is still joinable ends the program, so each is joined,
        // finished or not.
        for (std::thread &thread : answering)
            thread.join();
    }

    // Touches no member, so connections answered at the same time share nothing. A client that
    // goes quiet for two seconds or closes early still gets the answer written to it.
    static void answer(int connection, const sockaddr_storage &peer)
    {
        const auto came = std::chrono::steady_clock::now();
        QByteArray request;
        char buffer[2048];
        while (!request.contains("\r\n\r\n")) {
            pollfd readable { connection, POLLIN, 0 };
            if (poll(&readable, 1, 2000) <= 0)
                break;
            const ssize_t size = read(connection, buffer, sizeof buffer);
            if (size <= 0)
                break;
            request.append(buffer, size);
        }
        // Counted from the accept, not from the end of the request: if reading took 3 ms, this
        // sleeps about 197 ms.
        std::this_thread::sleep_until(came + delay);
        char text[INET6_ADDRSTRLEN] = {};
        if (peer.ss_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(peer).sin_addr, text, sizeof text);
        else
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr, text, sizeof text);
        const QByteArray body(text);
        const QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                                    + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        [[maybe_unused]] const ssize_t written = write(connection, response.constData(), size_t(response.size()));
        close(connection);
    }

    std::vector<int> m_listeners;
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};

// Takes a copy to sort. With nine values it returns index 4, the fifth smallest; an empty vector
// would be read out of bounds.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One report's milliseconds; its lines must be lineCount long.
double timeReport(const LocalAddress &localAddress, qsizetype lineCount)
{
    ListReportView view;
    QElapsedTimer clock;
    clock.start();
    try {
        NetworkReport(view, localAddress, QStringLiteral("dual.example:%1").arg(port));
    } catch (const Error &error) {
        qFatal("the report failed: %s", error.what());
    }
    // Read before the line check, so the check adds nothing to the time.
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    // A report that missed a family, or found one too many, would make the comparison meaningless,
    // so it ends the run.
    if (view.lines.size() != lineCount)
        qFatal("the report has %d lines, not %d: %s", int(view.lines.size()), int(lineCount),
               qPrintable(view.lines.join(u'|')));
    return elapsed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QString whyNot;
    if (!IsolatedNetwork::enter(&whyNot))
        qFatal("needs a network namespace: %s", qPrintable(whyNot));
    // The site's addresses must exist before DelayedSite binds to them. With nodad, the IPv6 ones
    // are usable at once instead of staying tentative during duplicate address detection.
    if (!IsolatedNetwork::ip({ "addr add 203.0.113.5/32 dev lo", "-6 addr add 2001:db8:5::5/128 dev lo nodad" })
        || !IsolatedNetwork::addLan() || !IsolatedNetwork::ip("-6 addr add 2001:db8:1::10/64 dev v0 nodad"))
        qFatal("cannot set up the benchmark's network");
    NameServer nameServer;
    if (!nameServer.start({ "dual.example=203.0.113.5", "dual.example=2001:db8:5::5" }, &whyNot))
        qFatal("%s", qPrintable(whyNot));
    const DelayedSite site;
    if (!site.isListening())
        qFatal("the delayed site cannot listen");

    const LocalAddress localAddress;
    // Filled in with add or del, so the route taken away is exactly the one put in.
    const QString ipv6Route = QStringLiteral("-6 route %1 default via 2001:db8:1::1");
    constexpr int runs = 9;
    std::vector<double> ipv4Only;
    std::vector<double> dualStack;
    // The first of each readies the helper and libcurl; not counted.
    for (int run = 0; run <= runs; ++run) {
        // Alternating the two kinds spreads any drift in the machine's speed over both series.
        // Runs 0 to 9 make ten pairs, of which nine count.
        const double alone = timeReport(localAddress, 4);
        IsolatedNetwork::ip(ipv6Route.arg(QStringLiteral("add")));
        // The fifth line is expected only while the IPv6 default route is in place.
        const double both = timeReport(localAddress, 5);
        IsolatedNetwork::ip(ipv6Route.arg(QStringLiteral("del")));
        if (run == 0)
            continue;
        ipv4Only.push_back(alone);
        dualStack.push_back(both);
    }
    // IPv4 alone is the floor: asking the families in turn would wait 200 ms twice and push the
    // ratio towards 2.
    const double floor = median(ipv4Only);
    const double measured = median(dualStack);
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("dual-stack report, site answering after 200 ms, median of %1").arg(runs), -58)
               .arg(QStringLiteral("ms"), 8)
               .arg(QStringLiteral("floor ms"), 9)
               .arg(QStringLiteral("ratio"), 7);
    // Uses the same column widths as the heading above. The goal is printed, not enforced: the
    // exit status is 0 whatever the ratio.
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("IPv4 and IPv6 asked at once vs IPv4 alone (goal 1.1)"), -58)
               .arg(measured, 8, 'f', 1)
               .arg(floor, 9, 'f', 1)
               .arg(measured / floor, 7, 'f', 2);
    return 0;
}
