// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ErrorOf.h"
#include "FaultServer.h"
#include "IsolatedNetwork.h"
#include "NginxSite.h"
#include "ReportRun.h"
#include "SessionBus.h"
#include "Site.h"
#include "SystemProxy.h"
#include "SystemProxyHelper.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/prctl.h>

namespace {

// The report's lines are compared whole and in order: waiting first, then proxyLine or lanLine for
// the mode, then localLine, and last the text that came back from the fetch.
const QString waiting = QStringLiteral("请稍候正在分析网络...");
const QString proxyLine = QStringLiteral("Proxy 代理上网模式.");
const QString lanLine = QStringLiteral("LAN 局域网模式.");
const QString localLine = QStringLiteral("本机IP:192.0.2.10");
// "via proxy" is the fixed body of the test's proxy, so seeing it shows which server answered. The
// proxy cannot produce the line in direct.
const QString viaProxy = QStringLiteral("外网IP:via proxy");
const QString direct = QStringLiteral("外网IP:127.0.0.1");

// What a GNOME or a Plasma session sets for the programs it starts.
const QStringList gnomeSession = { "GNOME_DESKTOP_SESSION_ID=this-is-deprecated", "DESKTOP_SESSION=gnome",
                                   "XDG_CURRENT_DESKTOP=GNOME" };
const QStringList kdeSession = { "KDE_FULL_SESSION=true", "KDE_SESSION_VERSION=5", "XDG_CURRENT_DESKTOP=KDE",
                                 "DESKTOP_SESSION=plasma" };

// GNOME keeps loopback away from any proxy unless told otherwise; the test's
// site is on loopback.
const QString gnomeProxiesLoopback = QStringLiteral("org.gnome.system.proxy ignore-hosts []");

// GNOME's manual proxy for plain HTTP, as gsettings settings.
QStringList gnomeManualProxy(const QString &hostAndPort)
{
    return { gnomeProxiesLoopback, QStringLiteral("org.gnome.system.proxy mode 'manual'"),
             QStringLiteral("org.gnome.system.proxy.http host '%1'").arg(hostAndPort.section(u':', 0, 0)),
             QStringLiteral("org.gnome.system.proxy.http port %1").arg(hostAndPort.section(u':', 1)) };
}

// Must be called before the process is started, since the modifier runs in the child between fork
// and exec.
void killWithParent(QProcess &process)
{
    // The kernel sends SIGTERM to the child when the thread that started it ends, so a test that
    // crashes before its destructors run leaves no probe behind.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// The program's report in a process of its own, started as a desktop starts
// the program; press() runs one report and reads what it wrote.
class ReportProbe
{
public:
    ReportProbe(const QString &siteHost, const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        // Standard error goes straight to the test's own output, which leaves standard output to
        // the JSON replies that press() parses.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        killWithParent(m_process);
        m_process.start(QStringLiteral(REPORT_PROBE), { siteHost });
    }
    ~ReportProbe()
    {
        // Closing the probe's standard input tells it that no more commands will come. If it has
        // not ended within 5 s it is killed, and the second wait collects it; after a normal exit
        // that wait returns at once.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5'000))
            m_process.kill();
        m_process.waitForFinished(5'000);
    }

    // The report's lines, and the error that ended it (empty when none); a
    // bound above the fetch's own 30 s.
    std::pair<QStringList, QString> press()
    {
        // The exchange is one command line out and one line of JSON back, so a process can serve
        // several presses in turn.
        m_process.write("report\n");
        // Output may arrive in pieces, so the loop waits for a full line, not just for the first
        // bytes. All the waits share one 40 s deadline.
        for (QDeadlineTimer deadline(40'000); !m_process.canReadLine() && !deadline.hasExpired();) {
            if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
                break;
        }
        // If the probe exits or stays silent, the parse yields an empty object, and so no lines
        // and no error. A caller must therefore compare the lines too: an empty error alone does
        // not prove success.
        const QJsonObject result = QJsonDocument::fromJson(m_process.readLine()).object();
        QStringList lines;
        for (const QJsonValue &line : result.value(QStringLiteral("lines")).toArray())
            lines.append(line.toString());
        return { lines, result.value(QStringLiteral("error")).toString() };
    }

private:
    QProcess m_process;
};

} // namespace

// The desktop's own proxy settings, set for real in this test's home and on its
// own session bus: the environment, GNOME's settings (dconf), GNOME's PAC,
// Plasma's kioslaverc. Each row says which way the report's fetch must go.
class SystemProxyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void shouldFetchThroughTheDesktopsProxy_data();
    void shouldFetchThroughTheDesktopsProxy();
    void shouldSeeSettingsChangedBetweenPresses();
    void shouldSayWhenTheHttpLibraryCannotBeLoaded();
    void shouldReadOnlyAnswersAsTheHelperWritesThem_data();
    void shouldReadOnlyAnswersAsTheHelperWritesThem();

private:
    QProcessEnvironment environment(const QStringList &settings) const;
    bool gsettings(const QString &command) { return m_bus.gsettings(command); }

    NginxSite m_site;
    QString m_proxy; // nginx answering "via proxy" to whatever it is asked
    QString m_loginProxy; // nginx answering 407
    // An address on which this test starts no listener. Rows use it for a proxy that must fail, or
    // for a setting that must be ignored.
    QString m_closedPort;
    // Empty until initTestCase() emplaces it. The data rows dereference it without a check, so
    // that step has to come first.
    std::optional<FaultServer> m_socks;
    SessionBus m_bus;
};

void SystemProxyTest::initTestCase()
{
    // Entered before any port is picked or server started, because a port that is free in one
    // network need not be free in another.
    ENTER_ISOLATED_NETWORK();
    QVERIFY(IsolatedNetwork::addLan());

    // The ports are chosen up front because their numbers are written into the nginx configuration
    // and the PAC script below.
    const quint16 proxyPort = NginxSite::freePort();
    const quint16 loginProxyPort = NginxSite::freePort();
    m_proxy = QStringLiteral("127.0.0.1:%1").arg(proxyPort);
    m_loginProxy = QStringLiteral("127.0.0.1:%1").arg(loginProxyPort);
    m_closedPort = QStringLiteral("127.0.0.1:%1").arg(NginxSite::freePort());
    // Both proxies are extra server blocks in the same nginx as the site, so they must be added
    // before it starts. Each returns a fixed answer and forwards nothing. The second needs
    // "always" because nginx otherwise adds headers only to a limited set of status codes, and 407
    // is not among them.
    m_site.addHttpConfig("server {\n    listen " + m_proxy.toUtf8()
                         + ";\n    default_type text/plain;\n    return 200 \"via proxy\";\n}\n"
                           "server {\n    listen "
                         + m_loginProxy.toUtf8()
                         + ";\n    add_header Proxy-Authenticate 'Basic realm=\"proxy\"' always;\n"
                           "    return 407 \"<html><body>407 Proxy Authentication Required</body></html>\";\n}");
    // The two PAC scripts are served by the site itself. One sends every URL to m_proxy, the other
    // sends every URL direct.
    m_site.addPage(QStringLiteral("/proxy.pac"), 200, "application/x-ns-proxy-autoconfig",
                   "function FindProxyForURL(url, host) { return \"PROXY " + m_proxy.toUtf8() + "\"; }\n");
    m_site.addPage(QStringLiteral("/direct.pac"), 200, "application/x-ns-proxy-autoconfig",
                   "function FindProxyForURL(url, host) { return \"DIRECT\"; }\n");
    QString error;
    QVERIFY2(m_site.start(&error), qPrintable(error));

    const QByteArray page = "via socks";
    // The page comes from this server and not from the site, so its text shows that the SOCKS
    // route was taken. Content-Length is computed from the page, 9 for "via socks", and has to
    // match the bytes sent.
    m_socks.emplace(FaultServer::Script { FaultServer::send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                                            "Content-Length: "
                                                            + QByteArray::number(page.size()) + "\r\n\r\n" + page) },
                    FaultServer::Greeting::Socks5);

    // The bus must be up before init() runs, as that calls gsettings for each row.
    QVERIFY2(m_bus.start(&error), qPrintable(error));
}

void SystemProxyTest::init()
{
    // Every row starts from a desktop that names no proxy.
    QVERIFY(gsettings(QStringLiteral("reset-recursively org.gnome.system.proxy")));
    // A file left by an earlier Plasma row would otherwise carry over into the next one. The
    // result is ignored because the file is often not there.
    QFile::remove(QDir::home().filePath(QStringLiteral(".config/kioslaverc")));
}

QProcessEnvironment SystemProxyTest::environment(const QStringList &settings) const
{
    // Starts from the bus's environment so that the probe reaches the same settings service as
    // gsettings(). An entry replaces an inherited variable of the same name, and the last of
    // several equal names wins.
    QProcessEnvironment environment = m_bus.environment();
    for (const QString &setting : settings) {
        // Only the first equals sign separates name and value, so a value may contain more of
        // them.
        const qsizetype equals = setting.indexOf(u'=');
        environment.insert(setting.left(equals), setting.mid(equals + 1));
    }
    return environment;
}

// Qt Test calls this after initTestCase(), which is why the rows can use the addresses and servers
// set up there.
void SystemProxyTest::shouldFetchThroughTheDesktopsProxy_data()
{
    QTest::addColumn<QStringList>("settings"); // the environment the program starts in
    QTest::addColumn<QStringList>("gnomeSettings"); // gsettings set, each "schema key value"
    QTest::addColumn<QByteArray>("kioslaverc");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("errorPart");

    const QString proxyUrl = QStringLiteral("http://") + m_proxy;
    const QString site = m_site.host();
    const QString siteAddress = site.section(u':', 0, 0);
    const QStringList throughProxy = { waiting, proxyLine, localLine, viaProxy };
    const QStringList directly = { waiting, lanLine, localLine, direct };
    // A failed fetch leaves out the fourth line; its message is checked through errorPart instead.
    const QStringList failed = { waiting, proxyLine, localLine };
    const QStringList gnomeManual = gnomeManualProxy(m_proxy);
    const QString pacUrl = QStringLiteral("org.gnome.system.proxy autoconfig-url 'http://%1/%2.pac'");
    const QByteArray kdeManual =
        "[Proxy Settings]\nProxyType=1\nhttpProxy=http://127.0.0.1 " + m_proxy.section(u':', 1).toUtf8() + "\n";

    QTest::newRow("environment: http_proxy")
        << QStringList { "http_proxy=" + proxyUrl } << QStringList() << QByteArray() << throughProxy << QString();
    QTest::newRow("environment: HTTP_PROXY alone")
        << QStringList { "HTTP_PROXY=" + proxyUrl } << QStringList() << QByteArray() << throughProxy << QString();
    // The exception names the address without its port. The proxy is still set, so a direct answer
    // shows that the exception was honoured.
    QTest::newRow("environment: no_proxy covers the site")
        << QStringList { "http_proxy=" + proxyUrl, "no_proxy=" + siteAddress } << QStringList() << QByteArray()
        << directly << QString();
    QTest::newRow("environment: NO_PROXY covers the site")
        << QStringList { "HTTP_PROXY=" + proxyUrl, "NO_PROXY=" + siteAddress } << QStringList() << QByteArray()
        << directly << QString();
    QTest::newRow("environment: socks proxy, spoken as SOCKS5")
        << QStringList { "http_proxy=socks://" + m_socks->host() } << QStringList() << QByteArray()
        << QStringList { waiting, proxyLine, localLine, QStringLiteral("外网IP:via socks") } << QString();

    QTest::newRow("gnome: manual http proxy")
        << gnomeSession << gnomeManual << QByteArray() << throughProxy << QString();
    // The added ignore-hosts is set after the empty list in gnomeManual and replaces it.
    QTest::newRow("gnome: ignore-hosts covers the site")
        << gnomeSession << gnomeManual + QStringList { "org.gnome.system.proxy ignore-hosts ['" + siteAddress + "']" }
        << QByteArray() << directly << QString();
    // No HTTP proxy host is set here, and init() has reset any earlier one, so the SOCKS entry is
    // the only proxy to find.
    QTest::newRow("gnome: manual socks proxy")
        << gnomeSession
        << QStringList { gnomeProxiesLoopback, "org.gnome.system.proxy mode 'manual'",
                         "org.gnome.system.proxy.socks host '127.0.0.1'",
                         "org.gnome.system.proxy.socks port " + m_socks->host().section(u':', 1) }
        << QByteArray() << QStringList { waiting, proxyLine, localLine, QStringLiteral("外网IP:via socks") }
        << QString();
    QTest::newRow("gnome: pac answers PROXY")
        << gnomeSession
        << QStringList { gnomeProxiesLoopback, "org.gnome.system.proxy mode 'auto'", pacUrl.arg(site, "proxy") }
        << QByteArray() << throughProxy << QString();
    QTest::newRow("gnome: pac answers DIRECT")
        << gnomeSession
        << QStringList { gnomeProxiesLoopback, "org.gnome.system.proxy mode 'auto'", pacUrl.arg(site, "direct") }
        << QByteArray() << directly << QString();
    // The environment names a closed port, so the fetch can succeed only if GNOME's settings take
    // precedence.
    QTest::newRow("gnome: the session's settings, not the environment")
        << gnomeSession + QStringList { "http_proxy=http://" + m_closedPort } << gnomeManual << QByteArray()
        << throughProxy << QString();
    // The reverse of the row above: GNOME's settings name the closed port and their reader does
    // not exist, so success shows the fallback to the environment.
    QTest::newRow("gnome without its settings reader: the environment")
        << gnomeSession + QStringList { "PX_GSETTINGS=/nonexistent/pxgsettings", "http_proxy=" + proxyUrl }
        << gnomeManualProxy(m_closedPort) << QByteArray() << throughProxy << QString();

    QTest::newRow("kde: manual http proxy") << kdeSession << QStringList() << kdeManual << throughProxy << QString();
    // With this PATH kreadconfig5 cannot be found. The file names the closed port, written with a
    // space as Plasma does, so a fetch that used it would fail.
    QTest::newRow("kde without kreadconfig5: the environment")
        << kdeSession + QStringList { "PATH=/nonexistent", "http_proxy=" + proxyUrl } << QStringList()
        << QByteArray("[Proxy Settings]\nProxyType=1\nhttpProxy=http://" + m_closedPort.toUtf8().replace(':', ' ')
                      + "\n")
        << throughProxy << QString();

    // The proxy line still appears, since the mode is reported before the fetch fails. Only part
    // of the error is compared, leaving room for further detail after it.
    QTest::newRow("proxy on a closed port")
        << QStringList { "http_proxy=http://" + m_closedPort } << QStringList() << QByteArray() << failed
        << QStringLiteral("无法连接代理服务器: Failed to connect");
    // The 407 answer carries an HTML body. The expected lines stop at localLine, so that body must
    // not turn up in the report as if it were the page.
    QTest::newRow("proxy asks for a login")
        << QStringList { "http_proxy=http://" + m_loginProxy } << QStringList() << QByteArray() << failed
        << QStringLiteral("代理服务器要求登录: The proxy asks for a login");
}

void SystemProxyTest::shouldFetchThroughTheDesktopsProxy()
{
    QFETCH(QStringList, settings);
    QFETCH(QStringList, gnomeSettings);
    QFETCH(QByteArray, kioslaverc);
    QFETCH(QStringList, lines);
    QFETCH(QString, errorPart);

    // The settings are stored before the probe starts, in the row's order, so a later value for a
    // key overrides an earlier one.
    for (const QString &setting : std::as_const(gnomeSettings))
        QVERIFY(gsettings(QStringLiteral("set ") + setting));
    // An empty value means no file at all, which is the state init() leaves. The QFile closes at
    // the end of this block, so the text is on disk before the probe starts.
    if (!kioslaverc.isEmpty()) {
        QDir::home().mkpath(QStringLiteral(".config"));
        QFile file(QDir::home().filePath(QStringLiteral(".config/kioslaverc")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kioslaverc);
    }

    ReportProbe probe(m_site.host(), environment(settings));
    const auto [written, error] = probe.press();
    QCOMPARE(written, lines);
    // An empty errorPart demands no error whatsoever; it is not passed to contains(), which would
    // accept any message.
    if (errorPart.isEmpty())
        QCOMPARE(error, QString());
    else
        QVERIFY2(error.contains(errorPart), qPrintable(error));
}

void SystemProxyTest::shouldSeeSettingsChangedBetweenPresses()
{
    for (const QString &setting : gnomeManualProxy(m_proxy))
        QVERIFY(gsettings(QStringLiteral("set ") + setting));
    // One probe serves the whole test, since the point is that a running process notices the
    // change; a new one would simply read the new settings.
    ReportProbe probe(m_site.host(), environment(gnomeSession));
    // Proves that the proxy was in use at first, so the later direct report is a real change.
    QCOMPARE(probe.press().first, (QStringList { waiting, proxyLine, localLine, viaProxy }));

    // Only the mode changes; the proxy's host and port stay stored and must no longer be used.
    QVERIFY(gsettings(QStringLiteral("set org.gnome.system.proxy mode 'none'")));
    // The settings service tells its readers of a change a moment after it is
    // stored; no report after that may go on using the old proxy.
    QStringList lines;
    // Presses again about every 50 ms until the mode line, at index 1, says LAN. The 5 s deadline
    // is tested between presses and does not cut one short.
    for (QDeadlineTimer deadline(5'000); !deadline.hasExpired(); QTest::qWait(50)) {
        lines = probe.press().first;
        if (lines.value(1) == lanLine)
            break;
    }
    // Fails with the last report if the mode never changed, and also checks that the report which
    // did change was fetched directly.
    QCOMPARE(lines, (QStringList { waiting, lanLine, localLine, direct }));
}

void SystemProxyTest::shouldSayWhenTheHttpLibraryCannotBeLoaded()
{
    // libcurl is loaded at the first fetch: a broken one found first on the
    // library path must end that report in a readable error, not a crash.
    QTemporaryDir libraries;
    // This is the name the dynamic loader looks for. The directory is declared before the probe
    // and so is removed only after the probe has ended.
    QFile broken(libraries.filePath(QStringLiteral("libcurl.so.4")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    // Closing writes out the buffered text, so the probe finds a file with content that is not a
    // valid library.
    broken.close();

    // The loader searches LD_LIBRARY_PATH before the system's directories. No session or proxy
    // variable is added here, hence the LAN line below.
    ReportProbe probe(m_site.host(), environment({ "LD_LIBRARY_PATH=" + libraries.path() }));
    const auto [lines, error] = probe.press();
    QCOMPARE(lines, (QStringList { waiting, lanLine, localLine }));
    // Only the prefix is fixed; the rest of the message may vary.
    QVERIFY2(error.startsWith(QStringLiteral("无法加载网络库: ")), qPrintable(error));
    // The press after it tries again, and fails the same way.
    QVERIFY(probe.press().second.startsWith(QStringLiteral("无法加载网络库: ")));
}

void SystemProxyTest::shouldReadOnlyAnswersAsTheHelperWritesThem_data()
{
    QTest::addColumn<QByteArray>("reply"); // what a stand-in helper answers every question with
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("errorPart"); // when the answer is refused

    QTest::newRow("direct") << QByteArray("10\ndirect://\n") << QString() << QString();
    QTest::newRow("a proxy, then others")
        << QByteArray("32\nhttp://127.0.0.1:3128\ndirect://\n") << "http://127.0.0.1:3128" << QString();
    QTest::newRow("libproxy's failure, shown printable")
        << QByteArray("10\n!no\x01reader") << QString() << "无法读取代理设置: no?reader";
    QTest::newRow("last proxy without its line break")
        << QByteArray("9\ndirect://") << QString() << "answer is malformed";
    QTest::newRow("an entry that is no proxy address")
        << QByteArray("8\nnowhere\n") << QString() << "answer is malformed";
    QTest::newRow("an empty answer") << QByteArray("0\n") << QString() << "answer is malformed";
    QTest::newRow("a length with a leading zero")
        << QByteArray("010\ndirect://\n") << QString() << "answer is malformed";
}

void SystemProxyTest::shouldReadOnlyAnswersAsTheHelperWritesThem()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, proxy);
    QFETCH(QString, errorPart);

    QTemporaryDir folder;
    QFile helper(folder.filePath(QStringLiteral("helper")));
    QVERIFY(helper.open(QIODevice::WriteOnly));
    QByteArray octal;
    for (const char byte : reply)
        octal += '\\' + QByteArray::number(uchar(byte), 8).rightJustified(3, '0');
    helper.write("#!/bin/sh\nwhile read -r url; do printf '" + octal + "'; done\n");
    helper.close();
    QVERIFY(helper.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    SystemProxyHelper::use(helper.fileName());
    const auto standIn = qScopeGuard([] {
        SystemProxy::stopHelper();
        SystemProxyHelper::use(QString());
    });

    QString answer;
    const ReportRun run;
    const QString error = errorOf([&] { answer = SystemProxy::forUrl(addressReportUrl(m_site.host()), run); });
    if (errorPart.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(answer, proxy);
    } else {
        QVERIFY2(error.contains(errorPart), qPrintable(error));
    }
}

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(SystemProxyTest)
#include "tst_systemproxy.moc"
