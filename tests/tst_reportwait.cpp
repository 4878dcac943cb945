// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Application.h"
#include "FaultServer.h"
#include "IsolatedNetwork.h"
#include "LoopStallMeter.h"
#include "ModalWatcher.h"
#include "NginxSite.h"
#include "ReportJob.h"
#include "ReportMemo.h"
#include "SessionBus.h"
#include "Unit1.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

#include <netinet/in.h>
#include <optional>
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

// The descendants of this process still alive whose name is one of names.
QStringList liveDescendants(const QStringList &names)
{
    QStringList found;
    const QString self = QString::number(getpid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QString line = QString::fromUtf8(stat.readAll());
        const QString comm = line.section(u'(', 1).section(u')', 0, 0);
        const QStringList rest = line.section(u')', -1).split(u' ', Qt::SkipEmptyParts);
        if (rest.size() > 1 && rest[1] == self && rest[0] != QLatin1String("Z") && names.contains(comm))
            found.append(comm + u' ' + pid);
    }
    return found;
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

    void shouldAnswerWhileTheReportWaits_data();
    void shouldAnswerWhileTheReportWaits();
    void shouldCloseAtOnceDuringTheWait_data() { shouldAnswerWhileTheReportWaits_data(); }
    void shouldCloseAtOnceDuringTheWait();
    void shouldStartNothingOnASecondPress();

private:
    // Makes the row's step wait; returns the site's host for the window.
    QString makeWait(const QString &wait);
    void useGnomeAutoProxy(const QString &pacUrl);

    NginxSite m_site;
    SessionBus m_bus;
    std::optional<FaultServer> m_server;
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
    const QStringList helpers = liveDescendants({ QStringLiteral("varnoket-proxy"), QStringLiteral("pxgsettings") });
    if (wait.contains(QLatin1String("pac")))
        QCOMPARE(helpers, QStringList());
    else
        QVERIFY2(helpers.size() <= 1, qPrintable(helpers.join(u' ')));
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
