// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A run of the program as its user meets it, without the window: readied as
// the window readies it once painted, a moment for the user to press, then
// the first report and a later one. Prints the two reports' times in seconds.
// Usage: first_press SITE_HOST

#include "ListReportView.h"
#include "LocalAddress.h"
#include "NetworkReport.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString siteHost = QString::fromLocal8Bit(argv[1]);
    const LocalAddress localAddress;
    prepareNetworkReport(siteHost);
    // The user reads the window before pressing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ListReportView view;
    double seconds[2];
    for (double &time : seconds) {
        const auto start = std::chrono::steady_clock::now();
        NetworkReport(view, localAddress, siteHost);
        time = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (view.lines.size() != 4)
        return 1;
    std::printf("%.9f %.9f\n", seconds[0], seconds[1]);
    return 0;
}
