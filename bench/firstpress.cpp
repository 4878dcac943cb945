// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A run of the program as its user meets it, without the window: a moment
// for the user to press, then the first report and a later one, each run by
// the job on a thread of its own, as the window runs them; the first press
// starts the thread and the helper and loads libcurl, as the window's does.
// Prints the two reports' times in seconds. With --readied, the job is
// readied ahead instead (its thread, the helper, libcurl, the kernel's
// lists), to show what loading at the press costs. With --floors, a bare
// program's run instead: its libcurl set up as it starts, the same moment,
// then the report's three floors twice.
// Usage: first_press [--floors | --readied] SITE_HOST

#include "Floors.h"
#include "LocalAddress.h"
#include "NetworkReport.h"
#include "ReportJob.h"
#include "Site.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

// The user reads the window before pressing.
void momentBeforeThePress()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void printTwice(const std::function<void()> &round)
{
    double seconds[2];
    for (double &time : seconds) {
        const auto start = std::chrono::steady_clock::now();
        round();
        time = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::printf("%.9f %.9f\n", seconds[0], seconds[1]);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--floors")) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        const QByteArray url = addressReportUrl(arguments[1]).toUtf8();
        momentBeforeThePress();
        printTwice([&] { Floors::all(url); });
        return 0;
    }
    const bool readied = arguments.size() == 2 && arguments[0] == QLatin1String("--readied");
    if (arguments.size() != 1 && !readied)
        return 2;
    const QString siteHost = arguments.last();
    const LocalAddress localAddress;
    ReportJob job(localAddress, siteHost);
    if (readied)
        job.prepare();
    momentBeforeThePress();
    // Through the job, as the window runs it: from the press to the report's end.
    QEventLoop loop;
    QObject::connect(&job, &ReportJob::finished, &loop, &QEventLoop::quit);
    int lines = 0;
    QObject::connect(&job, &ReportJob::cleared, [&] { lines = 0; });
    QObject::connect(&job, &ReportJob::lineAdded, [&] { ++lines; });
    bool failed = false;
    QObject::connect(&job, &ReportJob::failed, [&] { failed = true; });
    printTwice([&] {
        job.start();
        loop.exec();
    });
    return lines == 4 && !failed ? 0 : 1;
}
