// Measures what the program costs against the floor it stands on, side by side
// in one run: medians over repeated, interleaved runs, printed as ratios.
// Run under an X server (scripts/bench.sh uses Xvfb); as root it also times an
// unresolvable host, in a network namespace with no route out.

#include "BlackHole.h"
#include "ConnectionType.h"
#include "CurlGlobal.h"
#include "Error.h"
#include "HttpGet.h"
#include "IsolatedNetwork.h"
#include "ListReportView.h"
#include "LocalAddress.h"
#include "NetworkReport.h"
#include "NginxSite.h"

#include <QCoreApplication>
#include <QTextStream>

#include <curl/curl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

QTextStream out(stdout);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double secondsOf(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a and b in turn, runs times each, so that drifts of the machine hit both alike.
std::pair<double, double> interleavedMedians(
    int runs, const std::function<void()> &a, const std::function<void()> &b)
{
    std::vector<double> timesA, timesB;
    a(); // warm both up: first calls load libraries and fill caches
    b();
    for (int i = 0; i < runs; ++i) {
        timesA.push_back(secondsOf(a));
        timesB.push_back(secondsOf(b));
    }
    return { median(timesA), median(timesB) };
}

QString duration(double seconds)
{
    if (seconds >= 1)
        return QStringLiteral("%1 s").arg(seconds, 0, 'f', 2);
    if (seconds >= 1e-3)
        return QStringLiteral("%1 ms").arg(seconds * 1e3, 0, 'f', 2);
    return QStringLiteral("%1 µs").arg(seconds * 1e6, 0, 'f', 1);
}

void row(const QString &what, const QString &ours, const QString &floor, double ratio, double goal)
{
    out << "| " << what << " | " << ours << " | " << floor << " | "
        << QString::number(ratio, 'f', 2) << " | ≤ " << goal
        << (ratio <= goal ? " |" : " | missed |") << Qt::endl;
}

void timedRow(const QString &what, std::pair<double, double> medians, double goal)
{
    row(what, duration(medians.first), duration(medians.second), medians.first / medians.second,
        goal);
}

size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// The floor of a fetch: one plain libcurl GET, nothing around it.
void bareCurlGet(const QByteArray &url)
{
    CURL *curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
}

// The floor of a kernel question: one rtnetlink dump of one kind, read to its end.
void bareDump(int type)
{
    const int sock = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    struct
    {
        nlmsghdr header;
        rtgenmsg body;
    } request {};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.body.rtgen_family = AF_UNSPEC;
    send(sock, &request, sizeof request, 0);
    char buffer[32768];
    for (bool done = false; !done;) {
        ssize_t received = recv(sock, buffer, sizeof buffer, 0);
        if (received <= 0)
            break;
        for (auto *message = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(message, received);
             message = NLMSG_NEXT(message, received)) {
            if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR)
                done = true;
        }
    }
    close(sock);
}

struct ChildRun
{
    double seconds = 0;
    long peakKilobytes = 0;
};

ChildRun runChild(const char *program)
{
    char *argv[] = { const_cast<char *>(program), nullptr };
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
        qFatal("cannot start %s", program);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    const ChildRun run { std::chrono::duration<double>(Clock::now() - start).count(),
        usage.ru_maxrss };
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("%s did not reach its first paint (is DISPLAY set?)", program);
    return run;
}

void startupRows(int runs)
{
    std::vector<double> oursTimes, floorTimes, oursMemory, floorMemory;
    runChild(STARTUP_PROBE);
    runChild(MINIMAL_WINDOW);
    for (int i = 0; i < runs; ++i) {
        const ChildRun ours = runChild(STARTUP_PROBE);
        const ChildRun floor = runChild(MINIMAL_WINDOW);
        oursTimes.push_back(ours.seconds);
        floorTimes.push_back(floor.seconds);
        oursMemory.push_back(ours.peakKilobytes);
        floorMemory.push_back(floor.peakKilobytes);
    }
    timedRow(QStringLiteral("start-up to first painted window vs minimal Qt window"),
        { median(oursTimes), median(floorTimes) }, 1.15);
    const double ours = median(oursMemory), floor = median(floorMemory);
    row(QStringLiteral("peak resident memory vs minimal Qt window"),
        QStringLiteral("%1 MiB").arg(ours / 1024, 0, 'f', 1),
        QStringLiteral("%1 MiB").arg(floor / 1024, 0, 'f', 1), ours / floor, 1.15);
}

double timeToError(const QString &url, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(secondsOf([&] {
            try {
                HttpGetText(url);
            } catch (const Error &) { }
        }));
    }
    return median(times);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const CurlGlobal curl;
    const int runs = 301;

    NginxSite site;
    QString error;
    if (!site.start(&error))
        qFatal("%s", qPrintable(error));
    const QString url = addressReportUrl(site.host());
    LocalAddress localAddress;
    ListReportView view;
    NetworkReport(view, localAddress, site.host());
    out << "The report measured here: " << view.lines.join(QStringLiteral(" / ")) << Qt::endl
        << Qt::endl;

    out << "| measure | ours (median) | floor (median) | ratio | goal |" << Qt::endl;
    out << "| --- | --- | --- | --- | --- |" << Qt::endl;
    timedRow(QStringLiteral("whole report on loopback vs one bare libcurl GET"),
        interleavedMedians(
            runs, [&] { NetworkReport(view, localAddress, site.host()); },
            [&] { bareCurlGet(url.toUtf8()); }),
        1.25);
    timedRow(QStringLiteral("GetConnectionType vs one bare route dump"),
        interleavedMedians(
            runs,
            [&] {
                QString word;
                GetConnectionType(word, url);
            },
            [] { bareDump(RTM_GETROUTE); }),
        2);
    timedRow(QStringLiteral("LocalIP vs one bare address dump"),
        interleavedMedians(
            runs, [&] { localAddress.LocalIP(); }, [] { bareDump(RTM_GETADDR); }),
        2);
    startupRows(21);
    site.stop();

    out << Qt::endl << "| time to the error | median |" << Qt::endl << "| --- | --- |" << Qt::endl;
    out << "| refused port | "
        << duration(
               timeToError(QStringLiteral("http://127.0.0.1:%1/").arg(NginxSite::freePort()), 101))
        << " |" << Qt::endl;
    {
        const BlackHole blackHole;
        out << "| black-holed server (the 10 s connect bound) | "
            << duration(timeToError(QStringLiteral("http://%1/").arg(blackHole.host()), 3)) << " |"
            << Qt::endl;
    }
    QString whyNot;
    if (IsolatedNetwork::enter(&whyNot)) {
        out << "| unresolvable host (no route out) | "
            << duration(timeToError(QStringLiteral("http://varnoket-bench.invalid/"), 101)) << " |"
            << Qt::endl;
    } else {
        out << "| unresolvable host | not measured: needs root for a namespace with no route out |"
            << Qt::endl;
    }
    return 0;
}
