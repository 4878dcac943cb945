// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "IsolatedNetwork.h"
#include "LoopStallMeter.h"
#include "NetworkWatch.h"
#include "NginxSite.h"
#include "ProcessStatus.h"
#include "ReportJob.h"
#include "ReportMemo.h"
#include "TunModem.h"
#include "Unit1.h"

#include <QAccessible>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

#include <optional>

// The window after a report, on the real kernel of an isolated network: each
// change that makes the report untrue adds the one line that says so, and a
// change that leaves it true adds nothing.
class NetworkWatchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void shouldSayOnceWhenTheReportNoLongerHolds_data();
    void shouldSayOnceWhenTheReportNoLongerHolds();
    void shouldStayAnsweringThroughABurstOfRouteChanges();
    void shouldSeeAChangeBehindAnOverrun();
    void shouldListenOnlyOnceAReportHasEnded();
    void shouldNotWakeWhileNothingChanges();
    void shouldForgetTheLineWithANewPress();
    void shouldBeHeardAsTheReportsOtherLines();

private:
    // Runs each step: "ip" words, or one of the modem's ("@modem" makes an
    // up wwan0 with its carrier, "@modem-gone", "@modem-carrier-off").
    bool apply(const QStringList &steps);
    // Shows the window and presses 判断网络 until the report has ended.
    bool showReport();
    QStringList memoLines() const { return m_form->Memo1->toPlainText().split(u'\n'); }
    bool saysChanged() const { return memoLines().last() == changedLine; }

    static const QString changedLine;
    NginxSite m_site;
    std::optional<TunModem> m_modem;
    std::unique_ptr<TForm1> m_form;
};

const QString NetworkWatchTest::changedLine = QStringLiteral("网络已变化,请重新判断.");

namespace {

// Long enough for a change to have reached the window if it were to.
constexpr int settleMs = 1'500;

QStringList lanWithout(const QString &last)
{
    QStringList recipe = IsolatedNetwork::lanRecipe();
    recipe.removeAll(last);
    return recipe;
}

const QString defaultRoute = QStringLiteral("route add default via 192.0.2.1");

QByteArray tentativeAddresses()
{
    QProcess ip;
    ip.start(QStringLiteral("ip"),
             { QStringLiteral("-6"), QStringLiteral("addr"), QStringLiteral("show"), QStringLiteral("tentative") });
    ip.waitForFinished(10'000);
    return ip.readAllStandardOutput().trimmed();
}

// Runs the event loop for milliseconds, with one timer and nothing else of its own.
void runLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs 10,000 changes of routes to prefixes that no report rests on, and
// after them whatever more, with ip -batch from a file (the loop has nothing
// of the test's own to write meanwhile); false when they fail.
bool runRouteBurst(const QByteArray &after = QByteArray())
{
    QByteArray batch;
    for (int i = 0; i < 5'000; ++i) {
        const QByteArray prefix = "10." + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250) + ".0/24";
        batch += "route add " + prefix + " via 192.0.2.1\nroute del " + prefix + "\n";
    }
    QTemporaryFile commands;
    if (!commands.open() || commands.write(batch + after) < 0 || !commands.flush())
        return false;
    QProcess ip;
    ip.start(QStringLiteral("ip"), { QStringLiteral("-batch"), commands.fileName() });
    QSignalSpy ended(&ip, &QProcess::finished);
    return ended.wait(60'000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

} // namespace

void NetworkWatchTest::initTestCase()
{
    ENTER_ISOLATED_NETWORK();
    QString error;
    QVERIFY2(m_site.start(&error), qPrintable(error));
}

void NetworkWatchTest::cleanup()
{
    m_form.reset();
    m_modem.reset();
    for (const char *link : { "v0", "v2" })
        IsolatedNetwork::ip(QStringLiteral("link del ") + QLatin1String(link), IsolatedNetwork::OnFailure::StayQuiet);
}

bool NetworkWatchTest::apply(const QStringList &steps)
{
    for (const QString &step : steps) {
        if (step == QLatin1String("@modem")) {
            m_modem.emplace(QStringLiteral("wwan0"));
            if (!m_modem->isValid() || !m_modem->setCarrier(true)
                || !IsolatedNetwork::ip(QStringLiteral("link set wwan0 up"))) {
                qWarning().noquote() << "no modem:" << m_modem->error();
                return false;
            }
        } else if (step == QLatin1String("@modem-gone")) {
            m_modem.reset();
        } else if (step == QLatin1String("@modem-carrier-off")) {
            m_modem->setCarrier(false);
        } else if (!IsolatedNetwork::ip(step)) {
            return false;
        }
    }
    return true;
}

bool NetworkWatchTest::showReport()
{
    if (!m_form) {
        m_form = std::make_unique<TForm1>(m_site.host());
        m_form->show();
        if (!QTest::qWaitForWindowExposed(m_form.get()))
            return false;
    }
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    return QTest::qWaitFor([this] { return !m_form->Report->isRunning() && m_form->Button1->isEnabled(); }, 40'000);
}

void NetworkWatchTest::shouldSayOnceWhenTheReportNoLongerHolds_data()
{
    QTest::addColumn<QStringList>("network"); // before the report
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<bool>("untrue"); // the change makes the report untrue

    const QStringList lan = IsolatedNetwork::lanRecipe();
    const QStringList otherLan = { "link add v2 type veth peer name v3", "link set v2 up", "link set v3 up" };
    const QStringList ipv6 = { "-6 addr add 2001:db8:1::10/64 dev v0 nodad" };
    const QString ipv6Route = QStringLiteral("-6 route add default via 2001:db8:1::1");
    const QStringList modem = { "@modem", "route add default dev wwan0" };

    QTest::newRow("default route gone") << lan << QStringList { "route del default" } << true;
    QTest::newRow("default route come, not connected before")
        << lanWithout(defaultRoute) << QStringList { defaultRoute } << true;
    QTest::newRow("default route moved to another link")
        << lan + otherLan + QStringList { "addr add 198.51.100.10/24 dev v2" }
        << QStringList { "route replace default via 198.51.100.1 dev v2" } << true;
    QTest::newRow("its link losing its carrier") << lan << QStringList { "link set v1 down" } << true;
    QTest::newRow("its link gaining its carrier")
        << lan + QStringList { "link set v1 down" } << QStringList { "link set v1 up" } << true;
    QTest::newRow("modem link come with a default route")
        << lan << QStringList { "@modem", "route add default dev wwan0 metric 50" } << true;
    QTest::newRow("modem link gone") << modem << QStringList { "@modem-gone" } << true;
    QTest::newRow("modem losing its carrier") << modem << QStringList { "@modem-carrier-off" } << true;
    QTest::newRow("the local line's address gone") << lan + QStringList { "addr add 198.51.100.10/24 dev v0" }
                                                   << QStringList { "addr del 192.0.2.10/24 dev v0" } << true;
    // v2 comes before v0 in the kernel's order, and with it its addresses.
    QTest::newRow("another address becoming the first")
        << otherLan + lan << QStringList { "addr add 203.0.113.9/24 dev v2" } << true;
    QTest::newRow("IPv6's default route come") << lan + ipv6 << QStringList { ipv6Route } << true;
    QTest::newRow("IPv6's default route gone")
        << lan + ipv6 + QStringList { ipv6Route } << QStringList { "-6 route del default" } << true;
    QTest::newRow("IPv6's local address gone, on IPv6 alone")
        << QStringList { "link add v0 type veth peer name v1", "link set v0 up", "link set v1 up" } + ipv6
               + QStringList { ipv6Route }
        << QStringList { "-6 addr del 2001:db8:1::10/64 dev v0" } << true;

    QTest::newRow("nothing: a route to another prefix")
        << lan << QStringList { "route add 198.51.100.0/24 via 192.0.2.1" } << false;
    QTest::newRow("nothing: a default route of another table")
        << lan << QStringList { "route add default via 192.0.2.1 table 100" } << false;
    QTest::newRow("nothing: an address behind the first")
        << lan << QStringList { "addr add 198.51.100.10/24 dev v0" } << false;
    QTest::newRow("nothing: a link that carries no default route")
        << lan << otherLan + QStringList { "addr add 198.51.100.10/24 dev v2", "link set v3 down" } << false;
    QTest::newRow("nothing: an IPv6 address where IPv4's is shown") << lan << ipv6 << false;
}

void NetworkWatchTest::shouldSayOnceWhenTheReportNoLongerHolds()
{
    QFETCH(QStringList, network);
    QFETCH(QStringList, change);
    QFETCH(bool, untrue);

    QVERIFY(apply(network));
    QVERIFY(showReport());
    const int reportLines = int(memoLines().size());
    QVERIFY2(!saysChanged(), qPrintable(memoLines().join(u'|')));
    QTRY_COMPARE(ProcessStatus::listeningNetlinkSockets(), 1);

    QVERIFY(apply(change));
    if (untrue) {
        QTRY_VERIFY2_WITH_TIMEOUT(saysChanged(), qPrintable(memoLines().join(u'|')), 10'000);
    } else {
        runLoopFor(settleMs);
        QVERIFY2(!saysChanged(), qPrintable(memoLines().join(u'|')));
        // Still watching: the next change that counts says so.
        QVERIFY(IsolatedNetwork::ip(QStringLiteral("link set v1 down")));
        QTRY_VERIFY2_WITH_TIMEOUT(saysChanged(), qPrintable(memoLines().join(u'|')), 10'000);
    }
    // Once: the watch has ended with its line, and more changes add nothing.
    QTRY_COMPARE(ProcessStatus::listeningNetlinkSockets(), 0);
    IsolatedNetwork::ip(QStringLiteral("link set v1 up"), IsolatedNetwork::OnFailure::StayQuiet);
    IsolatedNetwork::ip(QStringLiteral("route flush default"), IsolatedNetwork::OnFailure::StayQuiet);
    runLoopFor(settleMs / 3);
    QCOMPARE(memoLines().size(), reportLines + 1);
    QCOMPARE(memoLines().last(), changedLine);
}

void NetworkWatchTest::shouldStayAnsweringThroughABurstOfRouteChanges()
{
    QVERIFY(apply(IsolatedNetwork::lanRecipe()));
    QVERIFY(showReport());
    QTRY_COMPARE(ProcessStatus::listeningNetlinkSockets(), 1);
    const long residentBefore = ProcessStatus::kilobytes(QStringLiteral("self"), "VmRSS");

    LoopStallMeter meter;
    QVERIFY(runRouteBurst());
    runLoopFor(settleMs);
    QVERIFY(meter.hasSeenThePoll());
    // The window answers what it is asked meanwhile: its loop is never held long.
    QVERIFY2(meter.longestStallMs() < 100, qPrintable(QString::number(meter.longestStallMs())));
    QVERIFY2(!saysChanged(), qPrintable(memoLines().join(u'|')));
    qInfo("resident memory %ld KiB before the burst, %ld KiB after", residentBefore,
          ProcessStatus::kilobytes(QStringLiteral("self"), "VmRSS"));
    // And watches still.
    QVERIFY(IsolatedNetwork::ip(QStringLiteral("route del default")));
    QTRY_VERIFY_WITH_TIMEOUT(saysChanged(), 10'000);
}

void NetworkWatchTest::shouldSeeAChangeBehindAnOverrun()
{
    // The default route goes at the end of a burst that the socket's buffer
    // may not hold: what was dropped is read afresh.
    QVERIFY(apply(IsolatedNetwork::lanRecipe()));
    QVERIFY(showReport());
    QTRY_COMPARE(ProcessStatus::listeningNetlinkSockets(), 1);
    QVERIFY(runRouteBurst("route del default\n"));
    QTRY_VERIFY_WITH_TIMEOUT(saysChanged(), 10'000);
}

void NetworkWatchTest::shouldListenOnlyOnceAReportHasEnded()
{
    QVERIFY(apply(IsolatedNetwork::lanRecipe()));
    m_form = std::make_unique<TForm1>(m_site.host());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The idle window listens to nothing, whatever changes.
    QVERIFY(IsolatedNetwork::ip(QStringLiteral("route del default")));
    runLoopFor(settleMs / 3);
    QCOMPARE(ProcessStatus::listeningNetlinkSockets(), 0);
    QVERIFY(apply({ defaultRoute }));
    QVERIFY(showReport());
    QTRY_COMPARE(ProcessStatus::listeningNetlinkSockets(), 1);
    // Closed, it listens no more.
    m_form->close();
    QCOMPARE(ProcessStatus::listeningNetlinkSockets(), 0);
}

void NetworkWatchTest::shouldNotWakeWhileNothingChanges()
{
    QVERIFY(apply(IsolatedNetwork::lanRecipe()));
    QVERIFY(showReport());
    QTRY_COMPARE(ProcessStatus::listeningNetlinkSockets(), 1);
    // Quiet: the kernel has done checking the links' own IPv6 addresses
    // (each then tells a change), and the window is left open while its
    // user is in another one (an active window's text cursor blinks, as in
    // every editable text).
    QTRY_VERIFY_WITH_TIMEOUT(tentativeAddresses().isEmpty(), 10'000);
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    runLoopFor(500); // what the report and the change of window leave to do, done
    const QMap<QString, long> before = ProcessStatus::wakeUps();
    runLoopFor(10'000);
    const QMap<QString, long> after = ProcessStatus::wakeUps();
    QStringList woken;
    for (auto thread = after.cbegin(); thread != after.cend(); ++thread) {
        const long times = thread.value() - before.value(thread.key(), 0);
        // The window's thread wakes for the test's timer: once, or twice
        // when the loop finds it not quite due yet and waits the rest.
        const bool windowThread = thread.key().endsWith(QLatin1Char(' ') + QString::number(getpid()));
        if (times > (windowThread ? 2 : 0))
            woken.append(QStringLiteral("%1: %2").arg(thread.key()).arg(times));
    }
    QVERIFY2(woken.isEmpty(), qPrintable(woken.join(u", ")));
    QVERIFY(!saysChanged());
}

void NetworkWatchTest::shouldForgetTheLineWithANewPress()
{
    QVERIFY(apply(IsolatedNetwork::lanRecipe()));
    QVERIFY(showReport());
    QVERIFY(IsolatedNetwork::ip(QStringLiteral("route del default")));
    QTRY_VERIFY_WITH_TIMEOUT(saysChanged(), 10'000);
    QVERIFY(apply({ defaultRoute }));
    QVERIFY(showReport());
    QCOMPARE(memoLines(), (QStringList { QStringLiteral("请稍候正在分析网络..."), QStringLiteral("LAN 局域网模式."),
                                         QStringLiteral("本机IP:192.0.2.10"), QStringLiteral("外网IP:127.0.0.1") }));
    // The new report is watched as the first was.
    QVERIFY(IsolatedNetwork::ip(QStringLiteral("link set v1 down")));
    QTRY_VERIFY_WITH_TIMEOUT(saysChanged(), 10'000);
}

void NetworkWatchTest::shouldBeHeardAsTheReportsOtherLines()
{
    // A screen reader reads the report's text through the memo's
    // accessible text, the line that says the network has changed in it.
    QVERIFY(apply(IsolatedNetwork::lanRecipe()));
    QVERIFY(showReport());
    QVERIFY(IsolatedNetwork::ip(QStringLiteral("route del default")));
    QTRY_VERIFY_WITH_TIMEOUT(saysChanged(), 10'000);
    QAccessibleInterface *memo = QAccessible::queryAccessibleInterface(m_form->Memo1);
    QVERIFY(memo && memo->textInterface());
    const QString read = memo->textInterface()->text(0, memo->textInterface()->characterCount());
    QCOMPARE(read.split(u'\n'), memoLines());
    QCOMPARE(read.split(u'\n').last(), changedLine);
}

QTEST_MAIN(NetworkWatchTest)
#include "tst_networkwatch.moc"
