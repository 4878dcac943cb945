// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConnectionType.h"
#include "Error.h"
#include "NetworkState.h"
#include "NetworkSystem.h"
#include "NetworkWatch.h"
#include "ReportFacts.h"

#include <QSignalSpy>
#include <QtTest>

// The Windows watch on the system it runs on: whatever IP Helper's
// notifications do there, the watch compares the system's state with the
// report's facts once it listens, tells once when they differ, says
// nothing while they agree, and ends at once when stopped.
class WindowsWatchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void shouldTellOnceOfAReportThatNoLongerHolds_data();
    void shouldTellOnceOfAReportThatNoLongerHolds();
    void shouldSayNothingWhileTheReportHolds_data();
    void shouldSayNothingWhileTheReportHolds();
    void shouldDropWhatAStoppedWatchTold();

private:
    NetworkState m_now;
};

namespace {

// Long enough for a change to have been told if it were to be.
constexpr int settleMs = 1'500;

// A report whose facts are state, its local line showing state's address.
ReportFacts reportOf(const NetworkState &state)
{
    ReportFacts report;
    report.connected = !state.waysOut.isEmpty();
    report.network = state;
    report.localAddress = state.localAddress;
    return report;
}

// A report made when the machine had a way out that it has not now.
ReportFacts reportWithAGoneWayOut(const NetworkState &now)
{
    NetworkState then = now;
    WayOut gone;
    gone.index = 999'999;
    gone.name = QStringLiteral("gone");
    gone.kind = ConnectionFlag::Lan;
    gone.carrier = true;
    then.waysOut.append(gone);
    then.families.ipv4 = true;
    return reportOf(then);
}

} // namespace

void WindowsWatchTest::initTestCase()
{
    try {
        m_now = NetworkSystem().state();
    } catch (const Error &error) {
        QFAIL(qPrintable(QStringLiteral("the system's state cannot be read: %1").arg(QString::fromUtf8(error.what()))));
    }
    qInfo() << "ways out now:" << m_now.waysOut.size() << "local address:" << m_now.localAddress;
}

void WindowsWatchTest::shouldTellOnceOfAReportThatNoLongerHolds_data()
{
    QTest::addColumn<int>("quietMs");
    QTest::addColumn<int>("longestMs");
    QTest::addColumn<int>("starts");

    QTest::newRow("the window: at once") << 0 << 0 << 1;
    QTest::newRow("the terminal: once settled") << 300 << 1'000 << 1;
    QTest::newRow("started again before it told: once for the last start") << 0 << 0 << 3;
}

void WindowsWatchTest::shouldTellOnceOfAReportThatNoLongerHolds()
{
    QFETCH(int, quietMs);
    QFETCH(int, longestMs);
    QFETCH(int, starts);

    NetworkWatch watch;
    watch.setSettling(std::chrono::milliseconds(quietMs), std::chrono::milliseconds(longestMs));
    QSignalSpy changed(&watch, &NetworkWatch::changed);
    for (int start = 0; start < starts; ++start)
        watch.start(reportWithAGoneWayOut(m_now));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 10'000);
    QTest::qWait(settleMs);
    QCOMPARE(changed.count(), 1);
}

void WindowsWatchTest::shouldSayNothingWhileTheReportHolds_data()
{
    QTest::addColumn<bool>("readTheSystem");

    QTest::newRow("a report of the system as it is") << true;
    QTest::newRow("a report that read nothing of the system") << false;
}

void WindowsWatchTest::shouldSayNothingWhileTheReportHolds()
{
    QFETCH(bool, readTheSystem);

    ReportFacts report = reportOf(m_now);
    if (!readTheSystem)
        report.network.reset();
    NetworkWatch watch;
    QSignalSpy changed(&watch, &NetworkWatch::changed);
    watch.start(report);
    QTest::qWait(settleMs);
    QCOMPARE(changed.count(), 0);
    // Stopping ends the watch's thread, asleep on its events, before it returns.
    watch.stop();
    QTest::qWait(100);
    QCOMPARE(changed.count(), 0);
}

void WindowsWatchTest::shouldDropWhatAStoppedWatchTold()
{
    NetworkWatch watch;
    QSignalSpy changed(&watch, &NetworkWatch::changed);
    watch.start(reportWithAGoneWayOut(m_now));
    // The owner's loop stands still while the watch tells: what it told
    // is still on its way when the watch stops.
    QTest::qSleep(settleMs);
    watch.stop();
    QTest::qWait(settleMs);
    QCOMPARE(changed.count(), 0);
}

QTEST_GUILESS_MAIN(WindowsWatchTest)
#include "tst_windowswatch.moc"
