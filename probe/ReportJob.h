// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HttpGet.h"
#include "ReportFacts.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class LocalAddress;
class ReportRun;

// Runs the network report on a thread of its own, so that the window's thread
// never waits on the kernel, the proxy settings or the network. Each step of
// the report reaches the window as a signal, in the report's order, on the
// thread that owns the job. The thread is kept from one report to the next,
// waiting for the next press: waking it costs a fraction of starting a new
// one. Destroying the job cancels a running report and waits the short moment
// it takes to stop (every wait in it can be woken), or the few milliseconds
// that readying the thread takes.
class ReportJob : public QObject
{
    Q_OBJECT

public:
    ReportJob(const LocalAddress &localAddress, const QString &siteHost, QObject *parent = nullptr);
    ~ReportJob() override;

    // The bounds of the reports started from now on.
    void setLimits(const HttpLimits &limits) { m_limits = limits; }

    bool isRunning() const { return m_run != nullptr; }
    // Starts the report's thread ahead of the first report, and readies it
    // for reports (prepareReportThread()); start() starts it when this has
    // not, without readying it. The window does not call it: an idle window
    // holds no report thread, no libcurl and no helper, and the first press
    // costs a few milliseconds more for it (the benchmark compares the two).
    void prepare();
    // Starts a report; does nothing while one runs.
    void start();
    // Abandons the running report: it ends quietly, with no failed().
    void cancel();

Q_SIGNALS:
    void cleared();
    void lineAdded(const QString &text);
    // The network asks for a sign-in first, at loginPage (empty when unknown).
    void signInRequired(const QUrl &loginPage);
    // What the lines so far say, after each of them.
    void factsChanged(const ReportFacts &facts);
    // The report ended in an error; the lines added so far stay.
    void failed(const QString &message);
    // After the last line, or after failed(); also after a cancelled report.
    void finished();

private:
    // Starts the report's thread; readied, it runs prepareReportThread()
    // before it takes a report. Throws std::system_error when it cannot.
    void startThread(bool readied);
    void work(std::stop_token stop); // the report's thread
    void report(ReportRun &run); // on the report's thread
    void fail(const QString &message); // from the report's thread
    void reap();

    const LocalAddress &m_localAddress;
    const QString m_siteHost;
    HttpLimits m_limits;
    std::unique_ptr<ReportRun> m_run;
    std::mutex m_mutex;
    // Not condition_variable_any: it wakes the waiting thread while holding a
    // lock of its own, which the thread then has to wait for, woken twice.
    std::condition_variable m_wake;
    ReportRun *m_next = nullptr; // handed to the thread, not taken yet
    std::jthread m_thread; // last: stopped and joined before the rest goes
};
