// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the network report the way the window does, once for each line read
// from standard input, in a process of its own: the desktop's proxy readers
// are chosen when the process first asks, as they are in the program. Prints
// each report as one line of JSON: {"lines": [...], "error": "..."}.
// Usage: report_probe SITE_HOST

#include "Error.h"
#include "ListReportView.h"
#include "LocalAddress.h"
#include "NetworkReport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: report_probe SITE_HOST\n";
        return 2;
    }
    const QString siteHost = QString::fromLocal8Bit(argv[1]);
    const LocalAddress localAddress;

    for (std::string command; std::getline(std::cin, command);) {
        ListReportView view;
        QJsonObject result;
        try {
            NetworkReport(view, localAddress, siteHost);
        } catch (const Error &error) {
            result.insert(QStringLiteral("error"), error.message());
        }
        result.insert(QStringLiteral("lines"), QJsonArray::fromStringList(view.lines));
        std::cout << QJsonDocument(result).toJson(QJsonDocument::Compact).toStdString() << std::endl;
    }
    return 0;
}
