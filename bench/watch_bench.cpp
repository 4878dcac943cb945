// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window after a report, as the network changes under it, in one run:
// the time from a change to the window's line against the time the change
// itself takes; the window's wake-ups in 10 s of quiet against the same
// window before its first report; the longest stall of its event loop (its
// own work and blocking calls, not a busy machine's delays) through a burst
// of 10,000 route changes against the same loop idle for as long, and its
// resident memory across the burst. Medians over repeated runs. Run under an
// X server (scripts/bench.sh uses Xvfb), in a network namespace of its own.

#include "IsolatedNetwork.h"
#include "LoopStallMeter.h"
#include "NetworkWatch.h"
#include "NginxSite.h"
#include "ProcessStatus.h"
#include "ReportJob.h"
#include "ReportMemo.h"
#include "StyleManager.h"
#include "Unit1.h"
#include "WindowOnLan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

const QString changedLine = QStringLiteral("网络已变化,请重新判断.");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void runLoopFor(int milliseconds)
{
    // A plain event loop with one timer: QTest::qWait() would wake between its rounds.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool ip(const QString &command)
{
    return IsolatedNetwork::ip(command);
}

// Presses 判断网络 and waits for the report's end, and for the watch to listen.
void report(TForm1 &form)
{
    QSignalSpy finished(form.Report, &ReportJob::finished);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    if (!finished.wait(20'000))
        qFatal("the report did not end within 20 s");
    if (!QTest::qWaitFor([] { return ProcessStatus::listeningNetlinkSockets() == 1; }, 5'000))
        qFatal("the window does not watch after its report");
}

bool saysChanged(const TForm1 &form)
{
    return form.Memo1->toPlainText().endsWith(changedLine);
}

// Wake-ups of every thread of the window's in milliseconds, beyond the one
// timer that ends the wait on the window's own thread.
long wakeUpsWhileQuiet(int milliseconds)
{
    runLoopFor(500); // what was under way, done
    const QMap<QString, long> before = ProcessStatus::wakeUps();
    runLoopFor(milliseconds);
    const QMap<QString, long> after = ProcessStatus::wakeUps();
    long woken = -1; // the timer
    for (auto thread = after.cbegin(); thread != after.cend(); ++thread)
        woken += thread.value() - before.value(thread.key(), 0);
    return std::max(woken, 0L);
}

QByteArray routeBurst()
{
    QByteArray batch;
    for (int i = 0; i < 5'000; ++i) {
        const QByteArray prefix = "10." + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250) + ".0/24";
        batch += "route add " + prefix + " via 192.0.2.1\nroute del " + prefix + "\n";
    }
    return batch;
}

// Runs the burst with ip -batch, from a file (the loop measured has nothing
// of its own to write), the window's loop running meanwhile; how long it
// took. The meter starts once ip has: starting it is the benchmark's work.
qint64 runBurst(LoopStallMeter &meter)
{
    QTemporaryFile commands;
    if (!commands.open() || commands.write(routeBurst()) < 0 || !commands.flush())
        qFatal("cannot write the burst's commands");
    QProcess batch;
    QElapsedTimer stopwatch;
    stopwatch.start();
    batch.start(QStringLiteral("ip"), { QStringLiteral("-batch"), commands.fileName() });
    if (!batch.waitForStarted())
        qFatal("cannot start ip");
    meter.restart();
    QSignalSpy ended(&batch, &QProcess::finished);
    if (!ended.wait(60'000) || batch.exitCode() != 0)
        qFatal("the burst of route changes failed");
    return stopwatch.elapsed();
}

QString milliseconds(double ms)
{
    return QString::number(ms, 'f', 2) + QStringLiteral(" ms");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    NginxSite site;
    enterLanWithSite(site);
    // The links' own IPv6 addresses checked, and told, before anything is measured.
    if (!QTest::qWaitFor(
            [] {
                QProcess ip;
                ip.start(QStringLiteral("ip"), { "-6", "addr", "show", "tentative" });
                ip.waitForFinished();
                return ip.readAllStandardOutput().trimmed().isEmpty();
            },
            10'000))
        qFatal("the links' IPv6 addresses stay tentative");

    TForm1 form(site.host());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        qFatal("the window was never shown (is DISPLAY set?)");
    QTextStream out(stdout);
    out << "The window after a report, as the network changes under it:" << Qt::endl
        << Qt::endl
        << "| measure | ours (median) | floor (median) | ratio | goal |" << Qt::endl
        << "| --- | --- | --- | --- | --- |" << Qt::endl;

    // From a change to the line, against the change alone (ip's own run).
    std::vector<double> toLine, change;
    for (int run = 0; run < 9; ++run) {
        if (!ip(QStringLiteral("route replace default via 192.0.2.1")))
            qFatal("cannot restore the default route");
        report(form);
        QElapsedTimer stopwatch;
        stopwatch.start();
        QProcess removal;
        removal.start(QStringLiteral("ip"),
                      { QStringLiteral("route"), QStringLiteral("del"), QStringLiteral("default") });
        if (!removal.waitForFinished(10'000))
            qFatal("ip did not end");
        change.push_back(stopwatch.nsecsElapsed() / 1e6);
        if (!QTest::qWaitFor([&] { return saysChanged(form); }, 10'000))
            qFatal("no line within 10 s of the change");
        toLine.push_back(stopwatch.nsecsElapsed() / 1e6);
    }
    const double line = median(toLine);
    out << "| change to the window's line | " << milliseconds(line) << " | " << milliseconds(median(change)) << " | "
        << QString::number(line / median(change), 'f', 2) << " | ≤ 1000 ms" << (line <= 1000 ? "" : " missed") << " |"
        << Qt::endl;

    // 10 s of quiet, left open while its user is in another window (an
    // active window's text cursor blinks): after a report, watching, and
    // before any, in a window of its own.
    ip(QStringLiteral("route replace default via 192.0.2.1"));
    QWidget elsewhere;
    std::vector<double> watching, idle;
    for (int run = 0; run < 3; ++run) {
        report(form);
        elsewhere.show();
        elsewhere.activateWindow();
        if (!QTest::qWaitForWindowActive(&elsewhere))
            qFatal("another window cannot be made active");
        watching.push_back(double(wakeUpsWhileQuiet(10'000)));
        form.Watch->stop();
        TForm1 fresh(site.host());
        fresh.show();
        if (!QTest::qWaitForWindowExposed(&fresh))
            qFatal("the window was never shown");
        elsewhere.activateWindow();
        if (!QTest::qWaitForWindowActive(&elsewhere))
            qFatal("another window cannot be made active");
        idle.push_back(double(wakeUpsWhileQuiet(10'000)));
    }
    const double wakes = median(watching);
    out << "| wake-ups in 10 s of quiet after a report | " << wakes << " | " << median(idle)
        << " (before a report) | — | 0" << (wakes == 0 ? "" : " missed") << " |" << Qt::endl;

    // A burst of 10,000 route changes to prefixes the report does not rest on.
    std::vector<double> stalls, idleStalls, growth;
    LoopStallMeter meter;
    for (int run = 0; run < 5; ++run) {
        report(form);
        const long before = ProcessStatus::kilobytes(QStringLiteral("self"), "VmRSS");
        const qint64 took = runBurst(meter);
        runLoopFor(300);
        stalls.push_back(meter.longestStallMs());
        growth.push_back(double(ProcessStatus::kilobytes(QStringLiteral("self"), "VmRSS") - before));
        if (saysChanged(form))
            qFatal("a burst of other routes' changes said the network had changed");
        meter.restart();
        runLoopFor(int(took) + 300);
        idleStalls.push_back(meter.longestStallMs());
    }
    const double stall = median(stalls);
    const double floor = median(idleStalls);
    out << "| longest stall of the loop through 10,000 route changes | " << milliseconds(stall) << " | "
        << milliseconds(floor) << " (idle) | "
        << (floor >= 0.01 ? QString::number(stall / floor, 'f', 2) : QStringLiteral("—")) << " | ≤ 16 ms"
        << (stall <= 16 ? "" : " missed") << " |" << Qt::endl;
    out << "| resident memory grown through the burst | " << median(growth) << " KiB | — | — | — |" << Qt::endl;
    return 0;
}
