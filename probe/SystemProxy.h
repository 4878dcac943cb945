// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class ReportRun;

// The desktop's proxy settings, as libproxy reads them (environment, GNOME, KDE, PAC).
class SystemProxy
{
public:
    // The proxy that a request for url goes through, in libcurl's syntax;
    // empty when it goes direct. Asked afresh of libproxy in a helper process
    // that the program keeps, and stops (with all it started) when run is
    // cancelled or its proxy bound runs out. Throws Error when the settings
    // cannot be read, or not in time.
    static QString forUrl(const QString &url, const ReportRun &run);
    // forUrl() in two steps, so that a report can do other work while
    // libproxy looks: ask() sends run's question, answer() waits for its
    // answer (and asks first, when run's question about url is not out).
    static void ask(const QString &url, const ReportRun &run);
    static QString answer(const QString &url, const ReportRun &run);
    // run ends: its question, when it is still out, is never to be read, and
    // the helper busy with it is stopped (the next lookup starts it again),
    // so that the next report's question does not wait behind it.
    static void abandon(const ReportRun &run);

    // Starts the helper, with libproxy's readers of the settings loaded for
    // url, unless it runs already; returns at once.
    static void prepare(const QString &url);

    // Ends the helper, and all it started, and waits a moment for it to be
    // gone: a program that ends now leaves none of them behind. The next
    // lookup starts it again.
    static void stopHelper();

    // The helper that asks libproxy: beside the program in the build, in the
    // libexec folder once installed.
    static QString helperPath();
    // Another helper in its place from the next question on, one that speaks
    // the same protocol (the tests' stand-ins); empty for the program's own.
    static void useHelper(const QString &path);
};
