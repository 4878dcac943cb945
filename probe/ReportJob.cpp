// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReportJob.h"

#include "Error.h"
#include "NetworkReport.h"
#include "ReportRun.h"
#include "ReportView.h"

#include <QCoreApplication>

#include <system_error>

namespace {

// The report's view on its own thread: each change goes on to the job's owner
// as a queued signal.
class SignallingView : public ReportView
{
public:
    explicit SignallingView(ReportJob &job)
        : m_job(job)
    { }

    void clearReport() override { Q_EMIT m_job.cleared(); }
    void addLine(const QString &text) override { Q_EMIT m_job.lineAdded(text); }
    void signInRequired(const QUrl &loginPage) override { Q_EMIT m_job.signInRequired(loginPage); }
    void factsChanged(const ReportFacts &facts) override { Q_EMIT m_job.factsChanged(facts); }

private:
    ReportJob &m_job;
};

} // namespace

ReportJob::ReportJob(const LocalAddress &localAddress, const QString &siteHost, QObject *parent)
    : QObject(parent)
    , m_localAddress(localAddress)
    , m_siteHost(siteHost)
{ }

ReportJob::~ReportJob()
{
    cancel();
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void ReportJob::startThread(bool readied)
{
    m_thread = std::jthread([this, readied](std::stop_token stop) {
        if (readied)
            prepareReportThread(m_siteHost);
        work(stop);
    });
}

void ReportJob::prepare()
{
    if (m_thread.joinable())
        return;
    try {
        startThread(true);
    } catch (const std::system_error &) {
        // start() tries again, and says why it cannot.
    }
}

void ReportJob::start()
{
    if (isRunning())
        return;
    try {
        // Without a moment to ready the thread: the report starts at once.
        if (!m_thread.joinable())
            startThread(false);
    } catch (const std::system_error &error) {
        Q_EMIT failed(QString::fromLocal8Bit(error.what()));
        Q_EMIT finished();
        return;
    }
    m_run = std::make_unique<ReportRun>(m_limits);
    {
        const std::lock_guard lock(m_mutex);
        m_next = m_run.get();
    }
    m_wake.notify_one();
}

void ReportJob::work(std::stop_token stop)
{
    const std::stop_callback wakeToStop(stop, [this] {
        const std::lock_guard lock(m_mutex);
        m_wake.notify_one();
    });
    for (;;) {
        ReportRun *run = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_next != nullptr || stop.stop_requested(); });
            if (stop.stop_requested())
                return;
            run = std::exchange(m_next, nullptr);
        }
        report(*run);
        // Queued to the job itself: dropped if the job is gone by then.
        QMetaObject::invokeMethod(this, &ReportJob::reap, Qt::QueuedConnection);
    }
}

void ReportJob::cancel()
{
    if (m_run)
        m_run->cancel();
}

void ReportJob::report(ReportRun &run)
{
    SignallingView view(*this);
    try {
        NetworkReport(view, m_localAddress, m_siteHost, ConnectionQuery(), run);
    } catch (const Error &error) {
        if (error.kind() != Error::Kind::Cancelled)
            fail(error.message());
    } catch (const std::exception &error) {
        fail(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        // Nothing may leave the thread: it would end the program.
        fail(QCoreApplication::translate("Report", "Unknown error"));
    }
}

void ReportJob::fail(const QString &message)
{
    // Told on the owner's thread, and only if the report is still wanted
    // then: a failure queued as the window closes shows no box.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            if (m_run && !m_run->isCancelled())
                Q_EMIT failed(message);
        },
        Qt::QueuedConnection);
}

void ReportJob::reap()
{
    m_run.reset();
    Q_EMIT finished();
}
