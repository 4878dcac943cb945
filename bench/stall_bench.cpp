// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The longest the window's event loop is held from its wait for events while
// a report runs (its own work and blocking calls, not a busy machine's
// delays), against the same loop left alone for as long, in one run: for a
// site that answers at once and for one that answers after a second. Medians
// over interleaved runs. Run under an X server (scripts/bench.sh uses Xvfb), in a
// network namespace with a local network, as the tests make one.

#include "FaultServer.h"
#include "IsolatedNetwork.h"
#include "LoopStallMeter.h"
#include "NginxSite.h"
#include "ReportJob.h"
#include "StyleManager.h"
#include "Unit1.h"
#include "WindowOnLan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One report from the press to its end: the longest stall, and how long it took.
std::pair<double, qint64> stallOfReport(TForm1 &form, LoopStallMeter &meter)
{
    QSignalSpy finished(form.Report, &ReportJob::finished);
    QElapsedTimer stopwatch;
    stopwatch.start();
    meter.restart();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    if (!finished.wait(20'000))
        qFatal("the report did not end within 20 s");
    return { meter.longestStallMs(), stopwatch.elapsed() };
}

double stallOfIdleLoop(LoopStallMeter &meter, qint64 milliseconds)
{
    // A plain event loop: QTest::qWait() would sleep between its rounds.
    QEventLoop loop;
    QTimer::singleShot(int(milliseconds), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    meter.restart();
    loop.exec();
    return meter.longestStallMs();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    NginxSite site;
    enterLanWithSite(site);
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n\r\n203.0.113.7";
    const FaultServer lateSite(FaultServer::Script { FaultServer::pause(1'000), FaultServer::send(answer) });

    QTextStream out(stdout);
    out << "The window's event loop during a report, against the same loop idle for as long:" << Qt::endl
        << Qt::endl
        << "| site | longest stall during a report (median) | idle loop (median) | ratio | goal |" << Qt::endl
        << "| --- | --- | --- | --- | --- |" << Qt::endl;
    const struct
    {
        const char *what;
        QString host;
        int runs;
    } sites[] = { { "answers at once (nginx)", site.host(), 41 }, { "answers after 1 s", lateSite.host(), 9 } };
    for (const auto &s : sites) {
        TForm1 form(s.host);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the window was never shown (is DISPLAY set?)");
        LoopStallMeter meter;
        std::vector<double> reports, idle;
        stallOfReport(form, meter); // warm up: libraries load on the first report
        for (int run = 0; run < s.runs; ++run) {
            const auto [stall, took] = stallOfReport(form, meter);
            reports.push_back(stall);
            idle.push_back(stallOfIdleLoop(meter, took));
        }
        const double ours = median(reports);
        const double floor = median(idle);
        out << "| " << s.what << " | " << QString::number(ours, 'f', 2) << " ms | " << QString::number(floor, 'f', 2)
            << " ms | " << (floor >= 0.01 ? QString::number(ours / floor, 'f', 2) : QStringLiteral("—")) << " | ≤ 16 ms"
            << (ours <= 16 ? "" : " missed") << " |" << Qt::endl;
    }
    return 0;
}
