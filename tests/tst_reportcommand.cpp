// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "IsolatedNetwork.h"
#include "NginxSite.h"
#include "Pidfd.h"
#include "ProcessStatus.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <unistd.h>

// The real program as a terminal's command, with no display at all, in a
// network namespace whose built-in site (127.0.0.1 at the build's port) is
// a real nginx of each row's own, or a server that never answers.
class ReportCommandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void shouldReportInTheTerminal_data();
    void shouldReportInTheTerminal();
    void shouldEndAtOnceOnASignal_data();
    void shouldEndAtOnceOnASignal();
    void shouldStopTheScriptOnCtrlC();
    void shouldSurviveAHangUpUnderNohup();
    void shouldEndQuietlyWhenTheReaderHasGone();
    void shouldKeepASitesControlsFromATerminal();
    void shouldReportEachChangeWhileWatching_data();
    void shouldReportEachChangeWhileWatching();
    void shouldGiveAFewReportsForAFlappingLink();
    void shouldStopWatchingWhenTheReaderHasGone();

private:
    struct Run
    {
        QByteArray output;
        QByteArray errors;
        int status = -1;
        QStringList left; // what was still running when it ended
    };
    // The program's environment: a desktop's, without a display; a home of
    // its own, which must stay empty.
    QProcessEnvironment environment(const QStringList &extra = QStringList()) const;
    Run run(const QStringList &arguments, const QStringList &extra = QStringList());
    // Started as a terminal starts it: the signals at their defaults, whatever
    // the test was given.
    void start(QProcess &program, const QString &path, const QStringList &arguments);
    // Waits up to milliseconds for program to end; true when it did. At that
    // moment, before it is reaped, left gets what it still had running in
    // groups of their own (its helper, and what that started): looked at once,
    // as a helper left behind ends by itself moments later.
    static bool waitForEnd(QProcess &program, int milliseconds, QStringList &left);
    // Nothing left running, and nothing written into the home.
    void verifyNothingLeft(const QStringList &left);
    // A silent site on the built-in site's address, holding a request.
    void startSilentSite(QProcess &site);
    // Stops the helper of the program whose id is given, and all it started,
    // where they are (SIGSTOP): a helper that the program leaves behind then
    // cannot end by itself, at its input's end, before it is looked for.
    void freezeHelper(qint64 program);
    // A local network, and the real site on the built-in site's port.
    bool setUpLanWithSite(NginxSite &nginx);
    // varnoket --report --watch, and more arguments, against the built-in site.
    bool startWatching(QProcess &program, const QStringList &more = QStringList());

    // One home serves all rows. A file left by one run would make the home check fail in every
    // later row too.
    QTemporaryDir m_home;
    QTemporaryDir m_files;
};

namespace {

const QString waiting = QStringLiteral("请稍候正在分析网络...");
const QByteArray addressPage = "location = /Data/IP/ip.asp";

// Ends the last line with a newline as well, so lines({ "a", "b" }) gives "a\nb\n", which can be
// compared byte for byte with what the program prints.
QByteArray lines(const QStringList &lines)
{
    return (lines.join(u'\n') + u'\n').toUtf8();
}

// A server of the row's own on the site's address, with what it answers there.
QByteArray siteServer(const QByteArray &location)
{
    return "server {\nlisten 127.0.0.1:" + QByteArray::number(VARNOKET_SITE_PORT) + ";\ndefault_type text/plain;\n"
           + addressPage + " {\n" + location + "\n}\n}";
}

} // namespace

void ReportCommandTest::initTestCase()
{
    // What the program starts and leaves behind comes to the test.
    QVERIFY(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
    ENTER_ISOLATED_NETWORK();
    QVERIFY(m_home.isValid() && m_files.isValid());
}

void ReportCommandTest::cleanup()
{
    // Rows that never called addLan() have no v0, so a failed deletion is expected here. Without
    // the deletion, a row that must find no network would still see the LAN of the row before.
    IsolatedNetwork::ip(QStringLiteral("link del v0"), IsolatedNetwork::OnFailure::StayQuiet);
}

QProcessEnvironment ReportCommandTest::environment(const QStringList &extra) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited display, platform or proxy setting would change what the program does, and an
    // inherited XDG folder would let it write outside the home that is checked. These go before
    // the extras are inserted, so a row's own http_proxy survives.
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "http_proxy", "https_proxy",
                              "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" })
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("HOME"), m_home.path());
    for (const QString &setting : extra)
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    return environment;
}

void ReportCommandTest::start(QProcess &program, const QString &path, const QStringList &arguments)
{
    program.setProcessEnvironment(environment());
    program.setChildProcessModifier([] {
        for (const int signal : { SIGINT, SIGTERM, SIGHUP })
            std::signal(signal, SIG_DFL);
    });
    program.start(path, arguments);
}

ReportCommandTest::Run ReportCommandTest::run(const QStringList &arguments, const QStringList &extra)
{
    QProcess program;
    program.setProcessEnvironment(environment(extra));
    program.start(QStringLiteral(VARNOKET_PROGRAM), arguments);
    Run result;
    if (!program.waitForStarted(10'000) || !waitForEnd(program, 40'000, result.left)) {
        program.kill();
        program.waitForFinished();
        qWarning("the program did not end within 40 s");
        return result;
    }
    result.output = program.readAllStandardOutput();
    result.errors = program.readAllStandardError();
    result.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    return result;
}

bool ReportCommandTest::waitForEnd(QProcess &program, int milliseconds, QStringList &left)
{
    const int pidfd = Pidfd::open(pid_t(program.processId()));
    if (pidfd < 0) {
        // Reaped already, or a kernel without pidfds: what is left is looked at afterwards.
        const bool ended = program.waitForFinished(milliseconds);
        left = ProcessStatus::liveInOtherGroups();
        return ended;
    }
    pollfd ending { pidfd, POLLIN, 0 };
    const bool ended = poll(&ending, 1, milliseconds) == 1;
    close(pidfd);
    if (!ended)
        return false;
    left = ProcessStatus::liveInOtherGroups();
    return program.waitForFinished(5'000);
}

void ReportCommandTest::freezeHelper(qint64 program)
{
    const QString helper =
        ProcessStatus::liveDescendants({ QStringLiteral("varnoket-proxy") }, QString(), QString::number(program))
            .value(0)
            .section(u' ', 1);
    QVERIFY2(!helper.isEmpty(), "the program runs no helper");
    QVERIFY(::kill(-helper.toInt(), SIGSTOP) == 0);
}

void ReportCommandTest::verifyNothingLeft(const QStringList &left)
{
    for (const QString &process : left)
        ::kill(process.section(u' ', 1).toInt(), SIGKILL);
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("still running when the program ended: ") + left.join(u", ")));
    QVERIFY2(QDir(m_home.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             "the program wrote into its home");
}

void ReportCommandTest::startSilentSite(QProcess &site)
{
    site.start(QStringLiteral(VARNOKET_SILENT_SITE), { QString::number(VARNOKET_SITE_PORT) });
    QVERIFY(site.waitForReadyRead(10'000));
    QCOMPARE(site.readLine(), QByteArray("listening\n"));
}

void ReportCommandTest::shouldReportInTheTerminal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("lan");
    QTest::addColumn<QByteArray>("site"); // the address page's nginx location; empty: the real site, none: no server
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<QByteArray>("output"); // exactly, unless json
    QTest::addColumn<QJsonObject>("json"); // the members that must be so
    QTest::addColumn<QString>("errors"); // a pattern for all of standard error
    QTest::addColumn<int>("status");

    const QStringList report = { QStringLiteral("--report") };
    const QStringList json = { QStringLiteral("--report"), QStringLiteral("--json") };
    const QByteArray realSite;
    const QByteArray noServer = "none";
    const QStringList lan = { waiting, QStringLiteral("LAN 局域网模式."), QStringLiteral("本机IP:192.0.2.10") };
    const QByteArray portal = "return 302 http://login.example.net/portal?room=12;";
    const QJsonObject none;

    QTest::newRow("lan") << report << true << realSite << false
                         << lines(lan + QStringList { QStringLiteral("外网IP:127.0.0.1") }) << none << QString() << 0;
    QTest::newRow("not connected") << report << false << realSite << false
                                   << lines({ waiting, QStringLiteral("没有连接网络.") }) << none << QString() << 1;
    QTest::newRow("proxy") << report << true << realSite << true
                           << lines({ waiting, QStringLiteral("Proxy 代理上网模式."),
                                      QStringLiteral("本机IP:192.0.2.10"), QStringLiteral("外网IP:via proxy") })
                           << none << QString() << 0;
    QTest::newRow("failing site: the box's message") << report << true << noServer << false << lines(lan) << none
                                                     << QStringLiteral("varnoket: 无法连接网站: .*\\.\\n") << 2;
    QTest::newRow("sign-in page: its address")
        << report << true << portal << false
        << lines(lan + QStringList { QStringLiteral("外网IP:此网络要求先登录 (login.example.net)") }) << none
        << QStringLiteral("varnoket: 登录页面: http://login\\.example\\.net/portal\\?room=12\\n") << 3;
    // A proxy's error page is shown as the window shows it, but it is no address.
    const QByteArray errorPage = "return 502 '<html><body><h1>502 Bad Gateway</h1></body></html>';";
    const QString errorPageLine = QStringLiteral("外网IP:<html><body><h1>502 Bad Gateway</h1></body></html>");
    QTest::newRow("502 with an html page: no address")
        << report << true << errorPage << false << lines(lan + QStringList { errorPageLine }) << none
        << QStringLiteral("varnoket: 网站回答了错误状态 502\\n") << 2;
    QTest::newRow("wrong option") << QStringList { QStringLiteral("--reprot") } << true << realSite << false
                                  << QByteArray() << none
                                  << QStringLiteral("varnoket: Unknown option 'reprot'\\.\\nTry 'varnoket --help' for "
                                                    "more information\\.\\n")
                                  << 64;
    // Without a display: refused, not a window that cannot open.
    QTest::newRow("json alone") << QStringList { QStringLiteral("--json") } << true << realSite << false << QByteArray()
                                << none
                                << QStringLiteral("varnoket: --json goes with --report\\.\\nTry 'varnoket --help' "
                                                  "for more information\\.\\n")
                                << 64;
    QTest::newRow("--watch without --report")
        << QStringList { QStringLiteral("--watch") } << true << realSite << false << QByteArray() << none
        << QStringLiteral("varnoket: --watch goes with --report\\.\\nTry 'varnoket --help' for more information\\.\\n")
        << 64;

    QTest::newRow("json: lan")
        << json << true << realSite << false << QByteArray()
        << QJsonObject { { "connected", true },
                         { "mode", "LAN" },
                         { "localAddress", "192.0.2.10" },
                         { "public", QJsonObject { { "ipv4", "127.0.0.1" }, { "ipv6", QJsonValue() } } },
                         { "httpStatus", QJsonObject { { "ipv4", 200 }, { "ipv6", QJsonValue() } } },
                         { "signIn", QJsonValue() },
                         { "error", QJsonValue() } }
        << QString() << 0;
    QTest::newRow("json: 502 with an html page: its status, no address")
        << json << true << errorPage << false << QByteArray()
        << QJsonObject { { "public", QJsonObject { { "ipv4", QJsonValue() }, { "ipv6", QJsonValue() } } },
                         { "httpStatus", QJsonObject { { "ipv4", 502 }, { "ipv6", QJsonValue() } } },
                         { "publicFailures", QJsonObject { { "ipv4", QJsonValue() }, { "ipv6", QJsonValue() } } },
                         { "lines", QJsonArray { waiting, lan[1], lan[2], errorPageLine } },
                         { "error", QJsonValue() } }
        << QStringLiteral("varnoket: 网站回答了错误状态 502\\n") << 2;
    QTest::newRow("json: not connected")
        << json << false << realSite << false << QByteArray()
        << QJsonObject { { "connected", false },
                         { "mode", QJsonValue() },
                         { "localAddress", QJsonValue() },
                         { "public", QJsonObject { { "ipv4", QJsonValue() }, { "ipv6", QJsonValue() } } },
                         { "lines", QJsonArray { waiting, QStringLiteral("没有连接网络.") } } }
        << QString() << 1;
    QTest::newRow("json: failing site") << json << true << noServer << false << QByteArray()
                                        << QJsonObject { { "connected", true }, { "signIn", QJsonValue() } }
                                        << QStringLiteral("varnoket: 无法连接网站: .*\\.\\n") << 2;
    QTest::newRow("json: sign-in page")
        << json << true << portal << false << QByteArray()
        << QJsonObject { { "signIn", QJsonObject { { "loginPage", "http://login.example.net/portal?room=12" } } },
                         { "public", QJsonObject { { "ipv4", QJsonValue() }, { "ipv6", QJsonValue() } } } }
        << QStringLiteral("varnoket: 登录页面: .*\\n") << 3;
    // Quotes, a backslash, control characters, a byte that is no UTF-8 and
    // a bidi control: decoded and shown as the window shows them, and
    // escaped as JSON needs.
    const QString shown = QStringLiteral("a\"b\\c\x01\t\x1b[2J") + QChar(QChar::ReplacementCharacter) + u'}'
                          + QChar(QChar::ReplacementCharacter);
    QTest::newRow("json: bytes that break JSON written by hand")
        << json << true << QByteArray("alias @ANSWER@;") << false << QByteArray()
        << QJsonObject { { "public", QJsonObject { { "ipv4", shown }, { "ipv6", QJsonValue() } } },
                         { "lines", QJsonArray { waiting, lan[1], lan[2], QStringLiteral("外网IP:") + shown } },
                         { "error", QJsonValue() } }
        << QString() << 0;
}

void ReportCommandTest::shouldReportInTheTerminal()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, lan);
    QFETCH(QByteArray, site);
    QFETCH(bool, throughProxy);
    QFETCH(QByteArray, output);
    QFETCH(QJsonObject, json);
    QFETCH(QString, errors);
    QFETCH(int, status);

    if (lan)
        QVERIFY(IsolatedNetwork::addLan());
    NginxSite nginx;
    if (site.isEmpty())
        nginx.setPort(VARNOKET_SITE_PORT);
    else if (site != "none")
        nginx.addHttpConfig(siteServer(site.replace("@ANSWER@", QFile::encodeName(m_files.filePath("answer")))));
    QFile answer(m_files.filePath(QStringLiteral("answer")));
    QVERIFY(answer.open(QIODevice::WriteOnly));
    answer.write("a\"b\\c\x01\t\x1b[2J\xff}\xe2\x80\xae");
    answer.close();
    const quint16 proxyPort = NginxSite::freePort();
    nginx.addHttpConfig("server {\nlisten 127.0.0.1:" + QByteArray::number(proxyPort)
                        + ";\ndefault_type text/plain;\nreturn 200 \"via proxy\";\n}");
    if (site != "none") {
        QString error;
        QVERIFY2(nginx.start(&error), qPrintable(error));
    }
    QStringList extra;
    if (throughProxy)
        extra.append(QStringLiteral("http_proxy=http://127.0.0.1:%1").arg(proxyPort));

    const Run result = run(arguments, extra);
    QVERIFY2(
        QRegularExpression(QRegularExpression::anchoredPattern(errors), QRegularExpression::DotMatchesEverythingOption)
            .match(QString::fromUtf8(result.errors))
            .hasMatch(),
        result.errors.constData());
    QCOMPARE(result.status, status);
    if (json.isEmpty()) {
        QCOMPARE(result.output, output);
    } else {
        QVERIFY2(result.output.endsWith('\n') && result.output.count('\n') == 1, result.output.constData());
        QJsonParseError parseError {};
        const QJsonDocument document = QJsonDocument::fromJson(result.output, &parseError);
        QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
        const QJsonObject object = document.object();
        for (auto member = json.constBegin(); member != json.constEnd(); ++member)
            QCOMPARE(object.value(member.key()), member.value());
        // The box's message, when there was one, as standard error said it.
        if (status == 2 && !object.value(QStringLiteral("error")).isNull())
            QCOMPARE("varnoket: " + object.value(QStringLiteral("error")).toString().toUtf8() + '\n', result.errors);
    }
    verifyNothingLeft(result.left);
}

void ReportCommandTest::shouldEndAtOnceOnASignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl-C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("the terminal gone") << int(SIGHUP);
}

void ReportCommandTest::shouldEndAtOnceOnASignal()
{
    QFETCH(int, signal);

    QVERIFY(IsolatedNetwork::addLan());
    QProcess site;
    startSilentSite(site);

    QProcess program;
    start(program, QStringLiteral(VARNOKET_PROGRAM), { QStringLiteral("--report") });
    QVERIFY(program.waitForStarted(10'000));
    // The fetch waits on the site once it holds the request.
    QVERIFY(site.waitForReadyRead(20'000));
    QCOMPARE(site.readLine(), QByteArray("accepted\n"));
    QCOMPARE(program.state(), QProcess::Running);
    const QString pid = QString::number(program.processId());
    // No display, and no platform plugin loaded to reach one (the program
    // links the libraries that the window speaks to its display with).
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY2(!mapped.contains("/platforms/") && !mapped.contains("/platformthemes/"), "a platform plugin is loaded");

    freezeHelper(program.processId());
    QVERIFY(::kill(program.processId(), signal) == 0);
    QStringList left;
    QVERIFY(waitForEnd(program, 5'000, left));
    // Dead of that signal, as the shell is to learn; its helper gone first.
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), signal);
    QCOMPARE(program.readAllStandardOutput(),
             lines({ waiting, QStringLiteral("LAN 局域网模式."), QStringLiteral("本机IP:192.0.2.10") }));
    QCOMPARE(program.readAllStandardError(), QByteArray());
    site.kill();
    site.waitForFinished();
    verifyNothingLeft(left);
}

void ReportCommandTest::shouldStopTheScriptOnCtrlC()
{
    // A script in a terminal of its own (its own process group), and Ctrl-C
    // pressed there: the whole group gets SIGINT. The shell goes on to the
    // next command unless the program died of it.
    QVERIFY(IsolatedNetwork::addLan());
    QProcess site;
    startSilentSite(site);

    QProcess script;
    script.setProcessEnvironment(environment());
    script.setChildProcessModifier([] {
        for (const int signal : { SIGINT, SIGTERM, SIGHUP })
            std::signal(signal, SIG_DFL);
        setsid();
    });
    script.start(QStringLiteral("bash"), { QStringLiteral("-c"), QStringLiteral("\"$0\" --report; echo went on"),
                                           QStringLiteral(VARNOKET_PROGRAM) });
    QVERIFY(script.waitForStarted(10'000));
    QVERIFY(site.waitForReadyRead(20'000));
    QCOMPARE(site.readLine(), QByteArray("accepted\n"));

    QVERIFY(::kill(-pid_t(script.processId()), SIGINT) == 0);
    QStringList left;
    QVERIFY(waitForEnd(script, 5'000, left));
    QCOMPARE(script.exitStatus(), QProcess::CrashExit);
    QCOMPARE(script.exitCode(), int(SIGINT));
    QVERIFY(!script.readAllStandardOutput().contains("went on"));
    site.kill();
    site.waitForFinished();
    verifyNothingLeft(left);
}

void ReportCommandTest::shouldSurviveAHangUpUnderNohup()
{
    QVERIFY(IsolatedNetwork::addLan());
    QProcess site;
    startSilentSite(site);

    QProcess program;
    start(program, QStringLiteral("nohup"), { QStringLiteral(VARNOKET_PROGRAM), QStringLiteral("--report") });
    QVERIFY(program.waitForStarted(10'000));
    QVERIFY(site.waitForReadyRead(20'000));
    QCOMPARE(site.readLine(), QByteArray("accepted\n"));

    // nohup runs the program in its own place: the hang-up is the program's.
    freezeHelper(program.processId());
    QVERIFY(::kill(program.processId(), SIGHUP) == 0);
    // A program that took it would be gone within moments.
    QVERIFY(!program.waitForFinished(500));
    site.write("answer\n");
    QVERIFY(site.waitForReadyRead(10'000));
    QCOMPARE(site.readLine(), QByteArray("answered\n"));
    QStringList left;
    QVERIFY(waitForEnd(program, 20'000, left));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardOutput(),
             lines({ waiting, QStringLiteral("LAN 局域网模式."), QStringLiteral("本机IP:192.0.2.10"),
                     QStringLiteral("外网IP:203.0.113.7") }));
    site.kill();
    site.waitForFinished();
    verifyNothingLeft(left);
}

void ReportCommandTest::shouldEndQuietlyWhenTheReaderHasGone()
{
    // | head -1, at its hardest: the reader is gone before the first line.
    QVERIFY(IsolatedNetwork::addLan());
    NginxSite nginx;
    nginx.setPort(VARNOKET_SITE_PORT);
    QString error;
    QVERIFY2(nginx.start(&error), qPrintable(error));
    int ends[2];
    QVERIFY(pipe2(ends, O_CLOEXEC) == 0);
    close(ends[0]);
    QProcess program;
    program.setProcessEnvironment(environment());
    const int writeEnd = ends[1];
    program.setChildProcessModifier([writeEnd] { dup2(writeEnd, STDOUT_FILENO); });
    program.start(QStringLiteral(VARNOKET_PROGRAM), { QStringLiteral("--report") });
    close(writeEnd);
    QStringList left;
    QVERIFY(program.waitForStarted(10'000) && waitForEnd(program, 20'000, left));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + SIGPIPE);
    QCOMPARE(program.readAllStandardError(), QByteArray());
    verifyNothingLeft(left);
}

void ReportCommandTest::shouldKeepASitesControlsFromATerminal()
{
    // A title set and a bell, in the site's answer, given to a terminal.
    QVERIFY(IsolatedNetwork::addLan());
    QFile answer(m_files.filePath(QStringLiteral("controls")));
    QVERIFY(answer.open(QIODevice::WriteOnly));
    answer.write("a\x1b]0;owned\x07\xc2\x9b"
                 "2Jb");
    answer.close();
    NginxSite nginx;
    nginx.addHttpConfig(siteServer("alias " + QFile::encodeName(answer.fileName()) + ";"));
    QString error;
    QVERIFY2(nginx.start(&error), qPrintable(error));

    int terminal = -1;
    int program_side = -1;
    QVERIFY(openpty(&terminal, &program_side, nullptr, nullptr, nullptr) == 0);
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    fcntl(program_side, F_SETFD, FD_CLOEXEC);
    QProcess program;
    program.setProcessEnvironment(environment());
    program.setChildProcessModifier([program_side] { dup2(program_side, STDOUT_FILENO); });
    program.start(QStringLiteral(VARNOKET_PROGRAM), { QStringLiteral("--report") });
    QVERIFY(program.waitForFinished(20'000));
    close(program_side);
    QCOMPARE(program.exitCode(), 0);
    QByteArray shown;
    char buffer[4096];
    for (ssize_t size; (size = read(terminal, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, size);
    close(terminal);
    const QString replacement(QChar::ReplacementCharacter);
    QCOMPARE(QString::fromUtf8(shown).remove(u'\r').split(u'\n').value(3),
             QStringLiteral("外网IP:a") + replacement + "]0;owned" + replacement + replacement + "2Jb");
}

bool ReportCommandTest::setUpLanWithSite(NginxSite &nginx)
{
    nginx.setPort(VARNOKET_SITE_PORT);
    QString error;
    if (IsolatedNetwork::addLan() && nginx.start(&error))
        return true;
    qWarning().noquote() << "no local network with the site:" << error;
    return false;
}

bool ReportCommandTest::startWatching(QProcess &program, const QStringList &more)
{
    start(program, QStringLiteral(VARNOKET_PROGRAM),
          QStringList { QStringLiteral("--report"), QStringLiteral("--watch") } + more);
    return program.waitForStarted(10'000);
}

namespace {

// What the program has written so far, once it holds count reports (each
// begins with the waiting line), or after 20 s.
QByteArray awaitReports(QProcess &program, int count)
{
    QByteArray output;
    const QByteArray beginning = waiting.toUtf8();
    for (QDeadlineTimer deadline(20'000); output.count(beginning) < count && !deadline.hasExpired();) {
        program.waitForReadyRead(100);
        output += program.readAllStandardOutput();
    }
    // The rest of the last report's lines.
    for (QDeadlineTimer rest(500); !rest.hasExpired();) {
        program.waitForReadyRead(50);
        output += program.readAllStandardOutput();
    }
    return output;
}

} // namespace

void ReportCommandTest::shouldReportEachChangeWhileWatching_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("lines") << false;
    QTest::newRow("json lines") << true;
}

void ReportCommandTest::shouldReportEachChangeWhileWatching()
{
    // A report, then one when the default route has gone and one when it
    // is back, the site unasked between them.
    QFETCH(bool, json);
    NginxSite nginx;
    QVERIFY(setUpLanWithSite(nginx));
    QProcess program;
    QVERIFY(startWatching(program, json ? QStringList { QStringLiteral("--json") } : QStringList()));
    QByteArray output = awaitReports(program, 1);
    QVERIFY(IsolatedNetwork::ip(QStringLiteral("route del default")));
    output += awaitReports(program, 1);
    QVERIFY(IsolatedNetwork::ip(QStringLiteral("route add default via 192.0.2.1")));
    output += awaitReports(program, 1);
    QCOMPARE(program.state(), QProcess::Running);
    QCOMPARE(nginx.requestCount(), 2);
    QVERIFY(::kill(program.processId(), SIGINT) == 0);
    QStringList left;
    QVERIFY(waitForEnd(program, 5'000, left));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), SIGINT);
    QCOMPARE(program.readAllStandardError(), QByteArray());

    const QStringList connected = { waiting, QStringLiteral("LAN 局域网模式."), QStringLiteral("本机IP:192.0.2.10"),
                                    QStringLiteral("外网IP:127.0.0.1") };
    const QStringList notConnected = { waiting, QStringLiteral("没有连接网络.") };
    if (!json) {
        QCOMPARE(output, lines(connected + QStringList { QString() } + notConnected + QStringList { QString() } + connected));
    } else {
        // JSON Lines: an object a line, each with the time it was made, in order.
        const QList<QByteArray> objects = output.trimmed().split('\n');
        QCOMPARE(objects.size(), 3);
        QDateTime previous;
        const QList<QStringList> expected = { connected, notConnected, connected };
        for (int i = 0; i < 3; ++i) {
            const QJsonObject object = QJsonDocument::fromJson(objects[i]).object();
            QCOMPARE(object.value(QStringLiteral("lines")).toVariant().toStringList(), expected[i]);
            QCOMPARE(object.value(QStringLiteral("connected")).toBool(), i != 1);
            const QString time = object.value(QStringLiteral("time")).toString();
            const QDateTime made = QDateTime::fromString(time, Qt::ISODateWithMs);
            static const QRegularExpression withOffset(QStringLiteral("(Z|[+-]\\d\\d:\\d\\d)$"));
            QVERIFY2(made.isValid() && withOffset.match(time).hasMatch(), qPrintable(time));
            QVERIFY(!previous.isValid() || made >= previous);
            previous = made;
        }
    }
    verifyNothingLeft(left);
}

void ReportCommandTest::shouldGiveAFewReportsForAFlappingLink()
{
    NginxSite nginx;
    QVERIFY(setUpLanWithSite(nginx));
    QProcess program;
    QVERIFY(startWatching(program));
    QByteArray output = awaitReports(program, 1);
    // 20 flaps in a second: the link's carrier gone and back.
    QProcess ip;
    ip.start(QStringLiteral("sh"), { QStringLiteral("-c"),
                                     QStringLiteral("for i in $(seq 20); do ip link set v1 down; sleep 0.025; "
                                                    "ip link set v1 up; sleep 0.025; done") });
    QVERIFY(ip.waitForFinished(20'000));
    QCOMPARE(ip.exitCode(), 0);
    // Settled: a second after the last flap, and the report that may follow.
    for (QDeadlineTimer deadline(4'000); !deadline.hasExpired();) {
        program.waitForReadyRead(100);
        output += program.readAllStandardOutput();
    }
    const qsizetype reports = output.count(waiting.toUtf8());
    QVERIFY2(reports >= 1 && reports <= 3, output.constData());
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(::kill(program.processId(), SIGTERM) == 0);
    QStringList left;
    QVERIFY(waitForEnd(program, 5'000, left));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), SIGTERM);
    verifyNothingLeft(left);
}

void ReportCommandTest::shouldStopWatchingWhenTheReaderHasGone()
{
    // | head -4: the reader goes after the first report, and nothing changes.
    NginxSite nginx;
    QVERIFY(setUpLanWithSite(nginx));
    int ends[2];
    QVERIFY(pipe2(ends, O_CLOEXEC) == 0);
    QProcess program;
    const int writeEnd = ends[1];
    program.setProcessEnvironment(environment());
    program.setChildProcessModifier([writeEnd] { dup2(writeEnd, STDOUT_FILENO); });
    program.start(QStringLiteral(VARNOKET_PROGRAM), { QStringLiteral("--report"), QStringLiteral("--watch") });
    QVERIFY(program.waitForStarted(10'000));
    close(writeEnd);
    QByteArray read;
    char buffer[4096];
    for (ssize_t size; read.count('\n') < 4 && (size = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        read.append(buffer, size);
    QCOMPARE(read.count('\n'), 4);
    close(ends[0]);
    QStringList left;
    QVERIFY(waitForEnd(program, 10'000, left));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + SIGPIPE);
    QCOMPARE(program.readAllStandardError(), QByteArray());
    verifyNothingLeft(left);
}

// The test itself runs without a GUI application, so it needs no display either.
QTEST_GUILESS_MAIN(ReportCommandTest)
#include "tst_reportcommand.moc"
