// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Measures what the program costs against the floor it stands on, side by side
// in one run: medians over repeated, interleaved runs, printed as ratios.
// Run under an X server (scripts/bench.sh uses Xvfb); as root it also times an
// unresolvable host, in a network namespace with no route out.

#include "BlackHole.h"
#include "Floors.h"
#include "ConnectionType.h"
#include "Error.h"
#include "HttpGet.h"
#include "IsolatedNetwork.h"
#include "ListReportView.h"
#include "LocalAddress.h"
#include "NetworkReport.h"
#include "NginxSite.h"
#include "ReportRun.h"
#include "SystemProxy.h"

#include <QCoreApplication>
#include <QProcess>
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
std::pair<double, double> interleavedMedians(int runs, const std::function<void()> &a, const std::function<void()> &b)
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

// One line of a table; a goal of 0 means the line only shows where time goes.
void row(const QString &what, const QString &ours, const QString &floor, double ratio, double goal = 0)
{
    out << "| " << what << " | " << ours << " | " << floor << " | " << QString::number(ratio, 'f', 2) << " |";
    if (goal > 0)
        out << " ≤ " << goal << (ratio <= goal ? " |" : " missed |");
    out << Qt::endl;
}

void timedRow(const QString &what, std::pair<double, double> medians, double goal = 0)
{
    row(what, duration(medians.first), duration(medians.second), medians.first / medians.second, goal);
}

void tableHead(bool withGoal)
{
    out << Qt::endl
        << "| measure | ours (median) | floor (median) | ratio |" << (withGoal ? " goal |" : "") << Qt::endl
        << "| --- | --- | --- | --- |" << (withGoal ? " --- |" : "") << Qt::endl;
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
    const ChildRun run { std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss };
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("%s did not reach its first paint (is DISPLAY set?)", program);
    return run;
}

QString mebibytes(double kilobytes)
{
    return QStringLiteral("%1 MiB").arg(kilobytes / 1024, 0, 'f', 1);
}

// The program's resident memory in KiB, 2 s after its first paint.
double idleResidentKilobytes(const char *program)
{
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNOKET_IDLE_MS"), QStringLiteral("2000"));
    run.setProcessEnvironment(environment);
    run.start(QString::fromLocal8Bit(program), QStringList());
    if (!run.waitForFinished(30'000) || run.exitCode() != 0)
        qFatal("%s did not idle after its first paint (is DISPLAY set?)", program);
    return run.readAllStandardOutput().trimmed().toDouble();
}

void startupRows(int runs, int idleRuns)
{
    // The program's start-up, a minimal window, and that window loading the
    // program's libraries with libcurl set up, as the program's start-up does.
    const char *programs[] = { STARTUP_PROBE, MINIMAL_WINDOW, MINIMAL_WINDOW_WITH_LIBRARIES };
    std::vector<double> seconds[3], kilobytes[3];
    for (const char *program : programs)
        runChild(program);
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < 3; ++p) {
            const ChildRun run = runChild(programs[p]);
            seconds[p].push_back(run.seconds);
            kilobytes[p].push_back(run.peakKilobytes);
        }
    }
    const double time[3] = { median(seconds[0]), median(seconds[1]), median(seconds[2]) };
    const double memory[3] = { median(kilobytes[0]), median(kilobytes[1]), median(kilobytes[2]) };

    // Resident memory of the idle window, once whatever it defers past its
    // first paint has run: what a window left open costs.
    std::vector<double> idle[2];
    for (int i = 0; i < idleRuns; ++i) {
        for (int p = 0; p < 2; ++p)
            idle[p].push_back(idleResidentKilobytes(programs[p]));
    }
    const double idleMemory[2] = { median(idle[0]), median(idle[1]) };

    tableHead(true);
    timedRow(QStringLiteral("start-up to first painted window vs minimal Qt window"), { time[0], time[1] }, 1.05);
    row(QStringLiteral("resident memory 2 s after the first paint vs minimal Qt window"), mebibytes(idleMemory[0]),
        mebibytes(idleMemory[1]), idleMemory[0] / idleMemory[1], 1.05);
    tableHead(false);
    row(QStringLiteral("peak resident memory to the first paint vs minimal Qt window"), mebibytes(memory[0]),
        mebibytes(memory[1]), memory[0] / memory[1]);
    timedRow(QStringLiteral("start-up vs minimal window with the same libraries, libcurl set up"),
             { time[0], time[2] });
    row(QStringLiteral("peak resident memory vs minimal window with the same libraries, libcurl set up"),
        mebibytes(memory[0]), mebibytes(memory[2]), memory[0] / memory[2]);
}

struct Presses {
    double first, later; // the program's, as medians in seconds
    double firstFloor, laterFloor; // the floors' at the same moments of a run
    double firstReadied; // the program's first, its job readied ahead
};

// The first report of a run and a later one, each in a run of its own, as a
// user meets them (first_press), and the floors' first and later round in
// runs of their own (first_press --floors), interleaved.
Presses pressMedians(const QString &siteHost, int runs)
{
    std::vector<double> times[6];
    const auto press = [&](const QStringList &arguments, std::vector<double> &first, std::vector<double> &later) {
        QProcess run;
        run.start(QStringLiteral(FIRST_PRESS), arguments);
        if (!run.waitForFinished(30'000) || run.exitCode() != 0)
            qFatal("first_press failed: %s", run.readAllStandardError().constData());
        const QList<QByteArray> seconds = run.readAllStandardOutput().trimmed().split(' ');
        first.push_back(seconds.value(0).toDouble());
        later.push_back(seconds.value(1).toDouble());
    };
    for (int i = 0; i < runs; ++i) {
        press({ siteHost }, times[0], times[1]);
        press({ QStringLiteral("--floors"), siteHost }, times[2], times[3]);
        press({ QStringLiteral("--readied"), siteHost }, times[4], times[5]);
    }
    return { median(times[0]), median(times[1]), median(times[2]), median(times[3]), median(times[4]) };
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
    // --startup: only the start-up rows; --report: only the report's rows.
    if (app.arguments().contains(QStringLiteral("--startup"))) {
        startupRows(41, 9);
        return 0;
    }
    const int runs = 301;
    const auto routeDump = Floors::bareRouteDump;
    const auto addressDump = Floors::bareAddressDump;

    NginxSite site;
    QString error;
    if (!site.start(&error))
        qFatal("%s", qPrintable(error));
    const QString url = addressReportUrl(site.host());
    LocalAddress localAddress;
    ListReportView view;
    NetworkReport(view, localAddress, site.host());
    out << "The report measured here: " << view.lines.join(QStringLiteral(" / ")) << Qt::endl << Qt::endl;

    const auto report = [&] { NetworkReport(view, localAddress, site.host()); };
    const auto bareGet = [&] { Floors::bareCurlGet(url.toUtf8()); };
    const auto connectionType = [&] {
        QString word;
        GetConnectionType(word, url);
    };

    // As a user meets it: a run of its own, a moment after it has started;
    // the floors likewise, in runs of a bare program of their own.
    const Presses presses = pressMedians(site.host(), 31);
    tableHead(true);
    timedRow(QStringLiteral("first press of a run vs the floors' first round (route dump, address dump, GET)"),
             { presses.first, presses.firstFloor }, 1.5);
    timedRow(QStringLiteral("later press of a run vs the floors' later round"), { presses.later, presses.laterFloor },
             1.5);
    out << Qt::endl
        << "| measure | first press (median) | readied ahead (median) | more | goal |" << Qt::endl
        << "| --- | --- | --- | --- | --- |" << Qt::endl;
    const double loadingMs = (presses.first - presses.firstReadied) * 1e3;
    out << "| first press, the thread, the helper and libcurl started by it, vs the same press readied ahead | "
        << duration(presses.first) << " | " << duration(presses.firstReadied) << " | "
        << QString::number(loadingMs, 'f', 2) << " ms | ≤ 20 ms" << (loadingMs <= 20 ? "" : " missed") << " |"
        << Qt::endl;

    tableHead(true);
    timedRow(QStringLiteral("whole report on loopback vs one bare libcurl GET"),
             interleavedMedians(runs, report, bareGet), 1.25);
    timedRow(QStringLiteral("GetConnectionType vs one bare route dump"),
             interleavedMedians(runs, connectionType, routeDump), 2);
    timedRow(QStringLiteral("LocalIP vs one bare address dump"),
             interleavedMedians(
                 runs, [&] { localAddress.LocalIP(); }, addressDump),
             2);

    out << Qt::endl << "Where the time goes:" << Qt::endl;
    tableHead(false);
    timedRow(QStringLiteral("HttpGetText vs one bare libcurl GET"), interleavedMedians(
                                                                        runs, [&] { HttpGetText(url); }, bareGet));
    timedRow(QStringLiteral("libproxy's answer, asked by GetConnectionType and HttpGetText, vs one "
                            "bare route dump"),
             interleavedMedians(
                 runs, [&] { SystemProxy::forUrl(url, ReportRun()); }, routeDump));
    timedRow(QStringLiteral("whole report vs its three floors together (route dump, address dump, GET)"),
             interleavedMedians(runs, report, [&] {
                 routeDump();
                 addressDump();
                 bareGet();
             }));

    if (app.arguments().contains(QStringLiteral("--report")))
        return 0;
    startupRows(41, 9);
    site.stop();

    out << Qt::endl << "| time to the error | median |" << Qt::endl << "| --- | --- |" << Qt::endl;
    out << "| refused port | "
        << duration(timeToError(QStringLiteral("http://127.0.0.1:%1/").arg(NginxSite::freePort()), 101)) << " |"
        << Qt::endl;
    {
        const BlackHole blackHole;
        out << "| black-holed server (the 10 s connect bound) | "
            << duration(timeToError(QStringLiteral("http://%1/").arg(blackHole.host()), 3)) << " |" << Qt::endl;
    }
    QString whyNot;
    if (IsolatedNetwork::enter(&whyNot)) {
        out << "| unresolvable host (no route out) | "
            << duration(timeToError(QStringLiteral("http://varnoket-bench.invalid/"), 101)) << " |" << Qt::endl;
    } else {
        out << "| unresolvable host | not measured: needs root for a namespace with no route out |" << Qt::endl;
    }
    return 0;
}
