// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Application.h"
#include "FaultServer.h"
#include "IsolatedNetwork.h"
#include "LoopStallMeter.h"
#include "ModalWatcher.h"
#include "NginxSite.h"
#include "ProcessStatus.h"
#include "ReportJob.h"
#include "ReportMemo.h"
#include "SessionBus.h"
#include "SystemProxyHelper.h"
#include "Unit1.h"
#include "UrlHandlerLog.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <pthread.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString waiting = QStringLiteral("请稍候正在分析网络...");
const QStringList lanLines = { waiting, QStringLiteral("LAN 局域网模式."), QStringLiteral("本机IP:192.0.2.10") };

// A name server that takes every query and answers none: a UDP socket on port
// 53 that nobody reads.
class SilentNameServer
{
public:
    SilentNameServer()
        : m_socket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bound = bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~SilentNameServer() { close(m_socket); }

    bool isListening() const { return m_bound; }

private:
    int m_socket;
    bool m_bound = false;
};

using ProcessStatus::liveDescendants;

// "SigBlk:HEX SigIgn:HEX" with glibc's own two signals (32 and 33) left out:
// its posix_spawn() leaves them ignored in every child it starts, and no
// program sets them.
QString programsOwnSignals(const QString &state)
{
    constexpr quint64 glibcOwn = (quint64(1) << 31) | (quint64(1) << 32);
    QStringList fields;
    for (const QString &field : state.split(u' ', Qt::SkipEmptyParts)) {
        const quint64 mask = field.section(u':', 1).toULongLong(nullptr, 16) & ~glibcOwn;
        fields.append(field.section(u':', 0, 0) + u':' + QString::number(mask, 16));
    }
    return fields.join(u' ');
}

} // namespace

// Every step of a report that can wait, each made to wait for real: the
// window answers throughout, the wait ends at its bound with its own message,
// and closing the window during it ends the report at once.
class ReportWaitTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void shouldSeeWhatHoldsTheWindowsLoop_data();
    void shouldSeeWhatHoldsTheWindowsLoop();
    void shouldAnswerWhileTheReportWaits_data();
    void shouldAnswerWhileTheReportWaits();
    void shouldCloseAtOnceDuringTheWait_data() { shouldAnswerWhileTheReportWaits_data(); }
    void shouldCloseAtOnceDuringTheWait();
    void shouldStartNothingOnASecondPress();
    void shouldKeepEachProxyAnswerToItsQuestion();
    void shouldBoundAHelperThatSwells();
    void shouldNotWaitForAHelperThatCannotBeReaped();
    void shouldShowNoBoxForAFailureQueuedAsTheWindowCloses();
    void shouldHandTheBrowserNoDescriptor();
    void shouldStartChildrenWithNoSignalState();
    void shouldStartAHelperThatEndedBetweenReportsAgain();
    void shouldRestartAHelperThatAnswersMoreThanAsked();
    void shouldLeaveNoQuestionOwedWhenAReportEndsFirst();

private:
    // Makes the row's step wait; returns the site's host for the window.
    QString makeWait(const QString &wait);
    void useGnomeAutoProxy(const QString &pacUrl);
    void showForm(const QString &siteHost);
    // Presses 判断网络 and waits for the report to end.
    void press();

    NginxSite m_site;
    SessionBus m_bus;
    std::optional<FaultServer> m_server;
    std::optional<FaultServer> m_pacServer;
    std::optional<SilentNameServer> m_nameServer;
    QTemporaryFile m_resolvConf;
    bool m_resolvConfMounted = false;
    std::unique_ptr<TForm1> m_form;
};

void ReportWaitTest::initTestCase()
{
    ENTER_ISOLATED_NETWORK();
    m_site.addPage(QStringLiteral("/loop.pac"), 200, "application/x-ns-proxy-autoconfig",
                   "function FindProxyForURL(url, host) { for (;;) {} }\n");
    // An entry with line breaks inside, before one that works.
    m_site.addPage(QStringLiteral("/breaks.pac"), 200, "application/x-ns-proxy-autoconfig",
                   "function FindProxyForURL(url, host) {\n"
                   "    return \"PROXY a.example:3128\\n\\nhttp://b.example:1; DIRECT\";\n}\n");
    // Proxies without end: 200,000 of them.
    m_site.addPage(QStringLiteral("/swell.pac"), 200, "application/x-ns-proxy-autoconfig",
                   "function FindProxyForURL(url, host) {\n"
                   "    var all = \"\";\n"
                   "    for (var i = 0; i < 200000; i++) all += \"PROXY p\" + i + \".example:3128; \";\n"
                   "    return all + \"DIRECT\";\n}\n");
    QString error;
    QVERIFY2(m_site.start(&error), qPrintable(error));
    QVERIFY2(m_bus.start(&error), qPrintable(error));
    // What the helpers leave behind comes back to this process, to be counted.
    QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QVERIFY(m_resolvConf.open());
    m_resolvConf.write("nameserver 127.0.0.1\n");
    m_resolvConf.flush();
}

void ReportWaitTest::init()
{
    QVERIFY(IsolatedNetwork::addLan());
    QVERIFY(m_bus.gsettings(QStringLiteral("reset-recursively org.gnome.system.proxy")));
}

void ReportWaitTest::cleanup()
{
    m_form.reset();
    m_server.reset();
    m_pacServer.reset();
    m_nameServer.reset();
    if (m_resolvConfMounted)
        umount2("/etc/resolv.conf", MNT_DETACH);
    m_resolvConfMounted = false;
    for (const char *name : { "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION", "DBUS_SESSION_BUS_ADDRESS" })
        qunsetenv(name);
    IsolatedNetwork::ip(QStringLiteral("link del v0"), IsolatedNetwork::OnFailure::StayQuiet);
}

void ReportWaitTest::useGnomeAutoProxy(const QString &pacUrl)
{
    // What a GNOME session gives the programs it starts; the helper that
    // reads the settings inherits it.
    qputenv("GNOME_DESKTOP_SESSION_ID", "this-is-deprecated");
    qputenv("DESKTOP_SESSION", "gnome");
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    // GNOME keeps loopback away from any proxy unless told otherwise.
    QVERIFY(m_bus.gsettings(QStringLiteral("set org.gnome.system.proxy ignore-hosts []")));
    QVERIFY(m_bus.gsettings(QStringLiteral("set org.gnome.system.proxy mode 'auto'")));
    QVERIFY(m_bus.gsettings(QStringLiteral("set org.gnome.system.proxy autoconfig-url '%1'").arg(pacUrl)));
}

QString ReportWaitTest::makeWait(const QString &wait)
{
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n\r\n203.0.113.7";
    if (wait == QLatin1String("late site"))
        return m_server.emplace(FaultServer::Script { FaultServer::pause(3'000), FaultServer::send(answer) }).host();
    if (wait == QLatin1String("silent site"))
        return m_server.emplace(FaultServer::Script { FaultServer::stall() }).host();
    if (wait == QLatin1String("silent pac server")) {
        const QString pacServer = m_server.emplace(FaultServer::Script { FaultServer::stall() }).host();
        useGnomeAutoProxy(QStringLiteral("http://%1/proxy.pac").arg(pacServer));
        return m_site.host();
    }
    if (wait == QLatin1String("slow pac, slow site")) {
        const QByteArray pac = "function FindProxyForURL(url, host) { return \"DIRECT\"; }\n";
        const QString pacServer =
            m_pacServer
                .emplace(FaultServer::Script { FaultServer::pause(8'000),
                                               FaultServer::send("HTTP/1.1 200 OK\r\nContent-Type: "
                                                                 "application/x-ns-proxy-autoconfig\r\nContent-Length: "
                                                                 + QByteArray::number(pac.size()) + "\r\n\r\n" + pac) })
                .host();
        useGnomeAutoProxy(QStringLiteral("http://%1/proxy.pac").arg(pacServer));
        return m_server.emplace(FaultServer::Script { FaultServer::pause(25'000), FaultServer::send(answer) }).host();
    }
    if (wait == QLatin1String("looping pac script")) {
        useGnomeAutoProxy(QStringLiteral("http://%1/loop.pac").arg(m_site.host()));
        return m_site.host();
    }
    // The test namespace's one name server drops every query.
    if (!m_nameServer.emplace().isListening())
        qWarning("cannot listen on 127.0.0.1:53");
    m_resolvConfMounted =
        mount(qPrintable(m_resolvConf.fileName()), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    if (!m_resolvConfMounted)
        qWarning("cannot bind-mount /etc/resolv.conf");
    return QStringLiteral("varnoket-site.test");
}

// The measure the window is held to below: it sees what holds the loop, work
// and blocking calls alike.
void ReportWaitTest::shouldSeeWhatHoldsTheWindowsLoop_data()
{
    QTest::addColumn<QString>("hold");
    QTest::newRow("work") << "work";
    QTest::newRow("a blocking call") << "blocking call";
}

void ReportWaitTest::shouldSeeWhatHoldsTheWindowsLoop()
{
    QFETCH(QString, hold);

    LoopStallMeter stalls;
    QTimer::singleShot(0, [&] {
        if (hold == QLatin1String("work")) {
            // 150 ms of this thread's own time, however long the machine makes it take.
            timespec start {}, now {};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
            do
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            while ((now.tv_sec - start.tv_sec) * 1'000'000'000LL + now.tv_nsec - start.tv_nsec < 150'000'000LL);
        } else {
            usleep(150'000);
        }
    });
    QTest::qWait(300);
    QVERIFY(stalls.hasSeenThePoll());
    QVERIFY2(stalls.longestStallMs() >= 150, qPrintable(QString::number(stalls.longestStallMs())));
}

void ReportWaitTest::shouldAnswerWhileTheReportWaits_data()
{
    QTest::addColumn<QString>("wait");
    QTest::addColumn<int>("boundMs"); // when the outcome is due
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("error"); // the start of the box's text; empty for none

    QTest::newRow("site answers late") << "late site" << 3'000
                                       << lanLines + QStringList { QStringLiteral("外网IP:203.0.113.7") } << QString();
    QTest::newRow("site never answers") << "silent site" << 30'000 << lanLines
                                        << QStringLiteral("没有在限定的时间内收到网站的完整回答: ");
    QTest::newRow("pac server never answers") << "silent pac server" << 10'000 << QStringList { waiting }
                                              << QStringLiteral("没有在限定的时间内读出代理设置: ");
    QTest::newRow("pac script loops") << "looping pac script" << 10'000 << QStringList { waiting }
                                      << QStringLiteral("没有在限定的时间内读出代理设置: ");
    // The whole press's bound counts the lookup: the site's answer, due 33 s
    // after the press, comes too late.
    QTest::newRow("slow pac, then a slow site")
        << "slow pac, slow site" << 30'000 << lanLines << QStringLiteral("没有在限定的时间内收到网站的完整回答: ");
    QTest::newRow("name server drops queries")
        << "silent name server" << 10'000 << lanLines << QStringLiteral("连接网站超时: Resolving timed out");
}

void ReportWaitTest::shouldAnswerWhileTheReportWaits()
{
    QFETCH(QString, wait);
    QFETCH(int, boundMs);
    QFETCH(QStringList, lines);
    QFETCH(QString, error);

    m_form = std::make_unique<TForm1>(makeWait(wait));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

    ModalWatcher box(45'000);
    QSignalSpy finished(m_form->Report, &ReportJob::finished);
    LoopStallMeter stalls;
    QElapsedTimer stopwatch;
    stopwatch.start();
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QVERIFY(finished.wait(45'000));
    const qint64 elapsed = stopwatch.elapsed();
    qInfo("longest stall of the window's event loop %.1f ms; outcome after %lld ms", stalls.longestStallMs(), elapsed);

    QVERIFY(stalls.hasSeenThePoll());
    QVERIFY2(stalls.longestStallMs() < 100, qPrintable(QString::number(stalls.longestStallMs())));
    QVERIFY2(elapsed >= boundMs - 20 && elapsed < boundMs + 3'000, qPrintable(QString::number(elapsed)));
    QCOMPARE(m_form->Memo1->toPlainText().split(u'\n'), lines);
    QCOMPARE(box.seen, !error.isEmpty());
    QVERIFY2(box.text.startsWith(error), qPrintable(box.text));
    QVERIFY(m_form->Button1->isEnabled());
}

void ReportWaitTest::shouldCloseAtOnceDuringTheWait()
{
    QFETCH(QString, wait);

    m_form = std::make_unique<TForm1>(makeWait(wait));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QTest::qWait(1'500);
    QVERIFY(m_form->Report->isRunning());
    // In a GNOME session the helper has started GNOME's settings reader.
    const bool lookingUp = wait.contains(QLatin1String("pac")) && !wait.contains(QLatin1String("slow"));
    const QString helper = liveDescendants({ QStringLiteral("varnoket-proxy") }).value(0).section(u' ', 1);
    if (lookingUp) {
        // GNOME's reader of the settings, stuck as a reader on a hung mount
        // would be: only a signal to the whole group ends it now.
        const QStringList readers = liveDescendants({ QStringLiteral("pxgsettings") }, helper);
        QVERIFY(!readers.isEmpty());
        for (const QString &reader : readers)
            QCOMPARE(kill(reader.section(u' ', 1).toInt(), SIGSTOP), 0);
    }

    // As the program ends: the window closes and goes, with what it owns.
    QElapsedTimer stopwatch;
    stopwatch.start();
    m_form->close();
    m_form.reset();
    const qint64 elapsed = stopwatch.elapsed();
    qInfo("closed after %lld ms", elapsed);
    QVERIFY2(elapsed < 1'000, qPrintable(QString::number(elapsed)));
    // A helper stuck in its lookup is stopped with all it started; one that
    // answered waits for the next report (it ends with the program).
    // The helper is signalled, not waited for: it is gone a moment later.
    const QStringList names = { QStringLiteral("varnoket-proxy"), QStringLiteral("pxgsettings") };
    if (lookingUp) {
        QTRY_COMPARE(liveDescendants(names), QStringList());
        QTRY_COMPARE(liveDescendants({ QStringLiteral("sh"), QStringLiteral("pxgsettings") }, helper), QStringList());
    } else {
        const QStringList helpers = liveDescendants(names);
        QVERIFY2(helpers.size() <= 1, qPrintable(helpers.join(u' ')));
    }
}

void ReportWaitTest::shouldStartNothingOnASecondPress()
{
    m_form = std::make_unique<TForm1>(makeWait(QStringLiteral("late site")));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QSignalSpy started(m_form->Report, &ReportJob::cleared);
    QSignalSpy finished(m_form->Report, &ReportJob::finished);
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QTRY_VERIFY(!m_form->Button1->isEnabled());
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QTest::keyClick(m_form->Button1, Qt::Key_Space);
    QVERIFY(finished.wait(10'000));
    QCOMPARE(started.size(), 1);
    QTest::qWait(100);
    QCOMPARE(finished.size(), 1);
}

void ReportWaitTest::showForm(const QString &siteHost)
{
    m_form = std::make_unique<TForm1>(siteHost);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void ReportWaitTest::press()
{
    QSignalSpy finished(m_form->Report, &ReportJob::finished);
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QVERIFY(finished.wait(45'000));
    QTRY_VERIFY(m_form->Button1->isEnabled());
}

void ReportWaitTest::shouldKeepEachProxyAnswerToItsQuestion()
{
    // The PAC's first entry holds "\n\n": were it passed on as it is, the
    // second press would read the rest of the first answer and ask nobody.
    useGnomeAutoProxy(QStringLiteral("http://%1/breaks.pac").arg(m_site.host()));
    showForm(m_site.host());
    // The entry is dropped, the next one (DIRECT) taken: every press alike.
    const QStringList direct = lanLines + QStringList { QStringLiteral("外网IP:127.0.0.1") };
    for (int i = 0; i < 3; ++i) {
        ModalWatcher box(200);
        press();
        QCOMPARE(box.seen, false);
        QCOMPARE(m_form->Memo1->toPlainText().split(u'\n'), direct);
    }
}

void ReportWaitTest::shouldBoundAHelperThatSwells()
{
    useGnomeAutoProxy(QStringLiteral("http://%1/swell.pac").arg(m_site.host()));
    showForm(m_site.host());
    ModalWatcher box(15'000);
    LoopStallMeter stalls;
    QElapsedTimer stopwatch;
    stopwatch.start();
    press();
    // The helper's peak, while it still runs: only a helper that ended can
    // have gone past the bound.
    const QString helper = liveDescendants({ QStringLiteral("varnoket-proxy") }).value(0).section(u' ', 1);
    const long peakKilobytes = ProcessStatus::kilobytes(helper, "VmHWM");
    const QString report = m_form->Memo1->toPlainText();
    qInfo("the swelling lookup ended after %lld ms, %s; the helper %s", stopwatch.elapsed(),
          box.seen ? qPrintable(QStringLiteral("in a box: ") + box.text)
                   : qPrintable(QStringLiteral("in a report: ") + report.split(u'\n').join(QLatin1String(" / "))),
          helper.isEmpty() ? "ended" : qPrintable(QStringLiteral("runs, its peak %1 KiB").arg(peakKilobytes)));
    QVERIFY2(stopwatch.elapsed() < 10'100, qPrintable(QString::number(stopwatch.elapsed())));
    QVERIFY(stalls.hasSeenThePoll());
    QVERIFY2(stalls.longestStallMs() < 100, qPrintable(QString::number(stalls.longestStallMs())));
    if (helper.isEmpty()) {
        // Ended at its bound: the report says the lookup failed.
        QVERIFY2(box.text.startsWith(QStringLiteral("无法读取代理设置: The proxy settings reader has ended")),
                 qPrintable(box.text));
        QCOMPARE(report.split(u'\n'), QStringList { waiting });
    } else {
        // libproxy gave the script up itself, within the helper's bound
        // (JavaScriptCore's own failure makes it answer direct://).
        QVERIFY2(peakKilobytes > 0 && peakKilobytes <= 256 * 1024 + 64 * 1024,
                 qPrintable(QString::number(peakKilobytes)));
        QVERIFY2(!box.seen, qPrintable(box.text));
        QCOMPARE(report.split(u'\n'), lanLines + QStringList { QStringLiteral("外网IP:127.0.0.1") });
    }

    // Closed while it swells: at once.
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QTRY_VERIFY(!liveDescendants({ QStringLiteral("varnoket-proxy") }).isEmpty());
    QTest::qWait(100);
    stopwatch.restart();
    m_form->close();
    m_form.reset();
    qInfo("closed %lld ms after the close", stopwatch.elapsed());
    QVERIFY2(stopwatch.elapsed() < 1'000, qPrintable(QString::number(stopwatch.elapsed())));
}

void ReportWaitTest::shouldNotWaitForAHelperThatCannotBeReaped()
{
    // The helper waits on a PAC server that never answers, and is stopped:
    // killing it does not end it at once, and nothing may wait for that.
    const QString pacServer = m_server.emplace(FaultServer::Script { FaultServer::stall() }).host();
    useGnomeAutoProxy(QStringLiteral("http://%1/proxy.pac").arg(pacServer));
    showForm(m_site.host());
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QStringList helpers;
    QTRY_VERIFY((helpers = liveDescendants({ QStringLiteral("varnoket-proxy") })).size() == 1);
    const pid_t helper = helpers.first().section(u' ', 1).toInt();
    QCOMPARE(kill(helper, SIGSTOP), 0);

    QElapsedTimer stopwatch;
    stopwatch.start();
    m_form->Report->cancel();
    QSignalSpy finished(m_form->Report, &ReportJob::finished);
    QVERIFY(finished.wait(5'000));
    qInfo("cancelled %lld ms after the cancel", stopwatch.elapsed());
    QVERIFY2(stopwatch.elapsed() < 1'000, qPrintable(QString::number(stopwatch.elapsed())));
    stopwatch.restart();
    m_form->close();
    m_form.reset();
    qInfo("closed %lld ms after the close", stopwatch.elapsed());
    QVERIFY2(stopwatch.elapsed() < 1'000, qPrintable(QString::number(stopwatch.elapsed())));
    // Reaped once it has ended, by a thread of the program's own.
    QTRY_COMPARE_WITH_TIMEOUT(QFile::exists(QStringLiteral("/proc/%1").arg(helper)), false, 10'000);
}

void ReportWaitTest::shouldShowNoBoxForAFailureQueuedAsTheWindowCloses()
{
    // The report fails the moment the window closes: its failure is queued
    // then, and must show no box over a window that has gone.
    showForm(QStringLiteral("127.0.0.1:%1").arg(NginxSite::freePort()));
    ModalWatcher box(1'000);
    QSignalSpy failed(m_form->Report, &ReportJob::failed);
    QSignalSpy finished(m_form->Report, &ReportJob::finished);
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    // The fetch to a closed port fails within a moment; the window closes
    // before the event loop runs again.
    QTest::qSleep(500);
    m_form->close();
    QVERIFY(finished.wait(5'000));
    QTest::qWait(200);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(box.seen, false);
}

void ReportWaitTest::shouldHandTheBrowserNoDescriptor()
{
    // 官方网站 while the fetch holds its connection to the site: the browser
    // gets nothing of the program's but standard input, output and error,
    // not even a descriptor that was opened without close-on-exec.
    const UrlHandlerLog handler;
    const int leaked = open("/dev/null", O_RDONLY);
    QVERIFY(leaked > 2);
    const auto closeLeaked = qScopeGuard([leaked] { close(leaked); });
    showForm(makeWait(QStringLiteral("silent site")));
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QTRY_COMPARE(m_form->Memo1->toPlainText().split(u'\n'), lanLines);
    QTest::qWait(200);
    // Every socket the fetch holds closes on exec, for what others start.
    QStringList inherited;
    for (const QString &descriptor : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + descriptor);
        const int flags = fcntl(descriptor.toInt(), F_GETFD);
        if (target.contains(QLatin1String("socket:")) && flags >= 0 && !(flags & FD_CLOEXEC))
            inherited.append(descriptor);
    }
    QCOMPARE(inherited, QStringList());
    QTest::mouseClick(m_form->Button3, Qt::LeftButton);
    const QList<UrlHandlerLog::Call> calls = handler.calls(1);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().descriptors, (QStringList { "0", "1", "2" }));
}

void ReportWaitTest::shouldStartChildrenWithNoSignalState()
{
    // What the program was started with, or set for itself, stays its own:
    // the helper and the browser start with no signal blocked or ignored.
    const UrlHandlerLog handler;
    sigset_t blocked, saved;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    QCOMPARE(pthread_sigmask(SIG_BLOCK, &blocked, &saved), 0);
    const auto savedPipe = signal(SIGPIPE, SIG_IGN);
    const auto savedHangUp = signal(SIGHUP, SIG_IGN);
    const auto restore = qScopeGuard([&] {
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        signal(SIGPIPE, savedPipe);
        signal(SIGHUP, savedHangUp);
    });
    showForm(m_site.host());
    press();
    const QString helper = liveDescendants({ QStringLiteral("varnoket-proxy") }).value(0).section(u' ', 1);
    QVERIFY(!helper.isEmpty());
    QFile status(QStringLiteral("/proc/%1/status").arg(helper));
    QVERIFY(status.open(QIODevice::ReadOnly));
    QStringList helperState;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigBlk:") || line.startsWith("SigIgn:"))
            helperState.append(QString::fromLatin1(line).remove(u'\t'));
    }
    QCOMPARE(programsOwnSignals(helperState.join(u' ')), QStringLiteral("SigBlk:0 SigIgn:0"));
    QTest::mouseClick(m_form->Button3, Qt::LeftButton);
    const QList<UrlHandlerLog::Call> calls = handler.calls(1);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(programsOwnSignals(calls.first().signalState), QStringLiteral("SigBlk:0 SigIgn:0"));
}

void ReportWaitTest::shouldStartAHelperThatEndedBetweenReportsAgain()
{
    // The helper ends while the window waits for the next press (the OOM
    // killer, a crashing plugin): the next report is right all the same.
    showForm(m_site.host());
    const QStringList report = lanLines + QStringList { QStringLiteral("外网IP:127.0.0.1") };
    press();
    QCOMPARE(m_form->Memo1->toPlainText().split(u'\n'), report);
    const QStringList helpers = liveDescendants({ QStringLiteral("varnoket-proxy") });
    QCOMPARE(helpers.size(), 1);
    QCOMPARE(kill(helpers.first().section(u' ', 1).toInt(), SIGKILL), 0);
    QTRY_COMPARE(liveDescendants({ QStringLiteral("varnoket-proxy") }), QStringList());
    ModalWatcher box(500);
    press();
    QCOMPARE(box.seen, false);
    QCOMPARE(m_form->Memo1->toPlainText().split(u'\n'), report);
}

void ReportWaitTest::shouldRestartAHelperThatAnswersMoreThanAsked()
{
    // A stand-in helper answers each question twice: the second answer must
    // not be taken for the next question's.
    QTemporaryDir folder;
    const QString standIn = folder.filePath(QStringLiteral("answers-twice"));
    QFile script(standIn);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nwhile read -r url; do printf '10\\ndirect://\\n10\\ndirect://\\n'; done\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    SystemProxyHelper::use(standIn);
    const auto ownHelper = qScopeGuard([] { SystemProxyHelper::use(QString()); });
    showForm(m_site.host());
    for (int i = 0; i < 2; ++i) {
        ModalWatcher box(2'000);
        press();
        QVERIFY2(box.text.startsWith(
                     QStringLiteral("无法读取代理设置: The proxy settings reader answered more than it was asked")),
                 qPrintable(box.text));
    }
}

void ReportWaitTest::shouldLeaveNoQuestionOwedWhenAReportEndsFirst()
{
    // Not connected: the report ends while its question is still out, the
    // way libproxy waits on a PAC file that does not come. A stand-in helper
    // plays it: a question that comes before the settings are settled is
    // never answered; one after, at once with a proxy. The next report,
    // connected, must not wait behind the first report's question.
    QVERIFY(IsolatedNetwork::ip(QStringLiteral("link del v0")));
    const QString proxy =
        m_server
            .emplace(FaultServer::Script { FaultServer::send(
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n\r\n203.0.113.7") })
            .host();
    QTemporaryDir folder;
    const QByteArray payload = "http://" + proxy.toLatin1() + '\n';
    QFile frame(folder.filePath(QStringLiteral("frame")));
    QVERIFY(frame.open(QIODevice::WriteOnly));
    frame.write(QByteArray::number(payload.size()) + '\n' + payload);
    frame.close();
    const QString standIn = folder.filePath(QStringLiteral("held-first"));
    QFile script(standIn);
    QVERIFY(script.open(QIODevice::WriteOnly));
    const QByteArray dir = QFile::encodeName(folder.path());
    script.write("#!/bin/sh\nwhile read -r url; do\n    [ -e '" + dir + "/settled' ] || { touch '" + dir
                 + "/held'; exec sleep 1000; }\n    cat '" + dir + "/frame'\ndone\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    SystemProxyHelper::use(standIn);
    const auto ownHelper = qScopeGuard([] { SystemProxyHelper::use(QString()); });

    showForm(m_site.host());
    {
        ModalWatcher box(200);
        press();
        QCOMPARE(box.seen, false);
        QCOMPARE(m_form->Memo1->toPlainText().split(u'\n'), (QStringList { waiting, QStringLiteral("没有连接网络.") }));
    }
    // The question is held by the helper, unless the helper is gone.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(folder.filePath(QStringLiteral("held")))
            || liveDescendants({ QStringLiteral("held-first"), QStringLiteral("sleep") }).isEmpty(),
        5'000);
    QFile settled(folder.filePath(QStringLiteral("settled")));
    QVERIFY(settled.open(QIODevice::WriteOnly));
    settled.close();

    QVERIFY(IsolatedNetwork::addLan());
    // Past the lookup's bound: a question waiting behind the first one
    // would end in the box, not hang the test.
    ModalWatcher box(15'000);
    press();
    QVERIFY2(!box.seen, qPrintable(box.text));
    QCOMPARE(m_form->Memo1->toPlainText().split(u'\n'),
             (QStringList { waiting, QStringLiteral("Proxy 代理上网模式."), QStringLiteral("本机IP:192.0.2.10"),
                            QStringLiteral("外网IP:203.0.113.7") }));
}

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    app.setTitle(QStringLiteral("Varnoket"));
    app.setQuitOnLastWindowClosed(false);
    ReportWaitTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportwait.moc"
