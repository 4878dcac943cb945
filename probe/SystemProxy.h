// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class ReportRun;

// The user's proxy settings for a web address, as the platform keeps them:
// on Linux the desktop's, as libproxy reads them (environment, GNOME, KDE,
// PAC) in a helper process; on Windows Internet Options, as WinHTTP reads
// them (manual, bypass list, PAC file, WPAD) on a worker thread.
class SystemProxy
{
public:
    // The proxy that a request for url goes through, in libcurl's syntax;
    // empty when it goes direct. Asked afresh, apart from the caller's
    // thread, and given up on when run is cancelled or its proxy bound runs
    // out. Throws Error when the settings cannot be read, or not in time.
    static QString forUrl(const QString &url, const ReportRun &run);
    // forUrl() in two steps, so that a report can do other work while the
    // settings are read: ask() sends run's question, answer() waits for its
    // answer (and asks first, when run's question about url is not out).
    static void ask(const QString &url, const ReportRun &run);
    static QString answer(const QString &url, const ReportRun &run);
    // run ends: its question, when it is still out, is never to be read;
    // what is busy with it (libproxy's helper) is stopped, and the next
    // lookup starts it again, so that the next report's question does not
    // wait behind it.
    static void abandon(const ReportRun &run);

    // Starts what reads the settings (libproxy's helper, with its readers
    // loaded for url), unless it runs already; returns at once.
    static void prepare(const QString &url);

    // Ends what reads the settings, and all it started, and waits a moment
    // for it to be gone: a program that ends now leaves none of it behind.
    // The next lookup starts it again.
    static void stopHelper();
};
