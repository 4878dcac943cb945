// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Compositor = WindowSystem::Compositor;
using QtChoice = WindowSystem::QtChoice;
// Needed so that the data tables can hold these types as cells: addColumn and QFETCH look each one
// up by its meta type.
Q_DECLARE_METATYPE(Compositor)
Q_DECLARE_METATYPE(QtChoice)

namespace {

// Cleared by init() before each test, so the desktop the tests run on can't sway a result. A
// variable that a new test sets belongs here too, or it would leak into the tests after it.
// XDG_RUNTIME_DIR stays, because SilentDisplay builds its path from it.
const char *const sessionVariables[] = { "QT_QPA_PLATFORM", "WAYLAND_DISPLAY",     "XDG_SESSION_TYPE",
                                         "DISPLAY",         "XDG_CURRENT_DESKTOP", "WAYLAND_SOCKET" };

// A Wayland display that takes connections and never answers: a Unix socket
// in the runtime folder that nobody accepts on.
class SilentDisplay
{
public:
    // A failure doesn't throw but is kept for isListening(), which callers check before relying on
    // the display. A socket file left at the same path makes bind fail.
    explicit SilentDisplay(const QString &name)
        : m_path(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(name))
        , m_socket(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The copy is bounded by the fixed array and always ends in a null byte.
        qstrncpy(address.sun_path, QFile::encodeName(m_path).constData(), sizeof address.sun_path);
        // The backlog is what makes the display silent: the kernel completes a client's connect
        // and queues it, so the client sees a live socket but never gets a reply.
        m_listening =
            bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(m_socket, 16) == 0;
    }
    ~SilentDisplay()
    {
        // Closing a Unix socket leaves its file behind. Two tests use the same name, so without
        // the removal the second bind would find the address in use.
        close(m_socket);
        QFile::remove(m_path);
    }

    bool isListening() const { return m_listening; }

private:
    QString m_path;
    int m_socket;
    bool m_listening = false;
};

} // namespace

// Where the window goes: Qt 6.4's own choice, what the compositor says, and
// the decision taken from them.
class WindowSystemTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void shouldForeseeQtsChoice_data();
    void shouldForeseeQtsChoice();
    void shouldDecide_data();
    void shouldDecide();
    void shouldGiveUpOnACompositorThatNeverAnswers();
    void shouldLeaveTheCompositorsOwnSocketAlone();
    void shouldStartThroughXWaylandWhenTheCompositorNeverAnswers();

private:
    void setSession(const QStringList &variables);

    QByteArray m_xDisplay; // the X server this test was started beside, if any
};

void WindowSystemTest::initTestCase()
{
    // Has to be saved here: QTest calls initTestCase() once, before the first init(), and init()
    // unsets DISPLAY.
    m_xDisplay = qgetenv("DISPLAY");
}

void WindowSystemTest::init()
{
    // QTest calls init() before each data row as well as each test function, so a row starts from
    // an empty session and not from the row before it.
    for (const char *name : sessionVariables)
        qunsetenv(name);
}

void WindowSystemTest::setSession(const QStringList &variables)
{
    // Splits at the first equals sign only: "QT_QPA_PLATFORM=wayland;xcb" sets QT_QPA_PLATFORM to
    // "wayland;xcb", and further equals signs would stay in the value.
    for (const QString &variable : variables)
        qputenv(qPrintable(variable.section(u'=', 0, 0)), variable.section(u'=', 1).toUtf8());
}

void WindowSystemTest::shouldForeseeQtsChoice_data()
{
    QTest::addColumn<QStringList>("session");
    QTest::addColumn<QtChoice>("expected");

    QTest::newRow("x11 session") << QStringList { "XDG_SESSION_TYPE=x11", "DISPLAY=:0" } << QtChoice::X11;
    QTest::newRow("wayland session with xwayland")
        << QStringList { "XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0" } << QtChoice::Wayland;
    QTest::newRow("gnome on wayland: no exception in qt 6.4")
        << QStringList { "XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0",
                         "XDG_CURRENT_DESKTOP=GNOME" }
        << QtChoice::Wayland;
    QTest::newRow("only WAYLAND_DISPLAY, as weston from a console")
        << QStringList { "WAYLAND_DISPLAY=wayland-1", "DISPLAY=:1" } << QtChoice::Wayland;
    QTest::newRow("tty session with WAYLAND_DISPLAY")
        << QStringList { "XDG_SESSION_TYPE=tty", "WAYLAND_DISPLAY=wayland-1" } << QtChoice::Wayland;
    // The session type is enough by itself, just as WAYLAND_DISPLAY is in the two rows above.
    QTest::newRow("wayland session type without a display name")
        << QStringList { "XDG_SESSION_TYPE=wayland" } << QtChoice::Wayland;
    QTest::newRow("platform asked for: xcb")
        << QStringList { "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0" } << QtChoice::X11;
    // The first entry of the list decides, even though DISPLAY is the only display named.
    QTest::newRow("platform asked for: wayland first")
        << QStringList { "QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:0" } << QtChoice::Wayland;
    QTest::newRow("platform asked for: offscreen") << QStringList { "QT_QPA_PLATFORM=offscreen" } << QtChoice::Other;
    QTest::newRow("nothing") << QStringList() << QtChoice::Other;
}

void WindowSystemTest::shouldForeseeQtsChoice()
{
    QFETCH(QStringList, session);
    QFETCH(QtChoice, expected);

    // qtChoice() takes no arguments, so the row reaches it through the environment, which must be
    // set first.
    setSession(session);
    QCOMPARE(WindowSystem::qtChoice(), expected);
}

void WindowSystemTest::shouldDecide_data()
{
    // The first three columns go into choose(), the last two are what it must return. An empty
    // platform leaves the choice to Qt.
    QTest::addColumn<QtChoice>("qt");
    QTest::addColumn<Compositor>("compositor");
    QTest::addColumn<bool>("xwayland");
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<bool>("ownFrame");

    QTest::newRow("frames drawn by the compositor (kde, wlroots)")
        << QtChoice::Wayland << Compositor::DrawsFrames << true << QByteArray() << false;
    QTest::newRow("no frames (weston, gnome), xwayland there")
        << QtChoice::Wayland << Compositor::DrawsNoFrames << true << QByteArray("xcb;wayland") << false;
    // Differs from the row above only in the missing XWayland: with no X server to turn to, the
    // window stays on Wayland and draws its own frame.
    QTest::newRow("no frames, no xwayland")
        << QtChoice::Wayland << Compositor::DrawsNoFrames << false << QByteArray() << true;
    QTest::newRow("compositor never answers, xwayland there")
        << QtChoice::Wayland << Compositor::NoAnswer << true << QByteArray("xcb;wayland") << false;
    QTest::newRow("no compositor: qt goes on to x11 itself")
        << QtChoice::Wayland << Compositor::Unreachable << true << QByteArray() << false;
    // The compositor's answer must not count here: the same answer with QtChoice::Wayland gives
    // "xcb;wayland".
    QTest::newRow("x11") << QtChoice::X11 << Compositor::DrawsNoFrames << true << QByteArray() << false;
}

void WindowSystemTest::shouldDecide()
{
    QFETCH(QtChoice, qt);
    QFETCH(Compositor, compositor);
    QFETCH(bool, xwayland);
    QFETCH(QByteArray, platform);
    QFETCH(bool, ownFrame);

    const WindowSystem::Choice choice = WindowSystem::choose(qt, compositor, xwayland);
    QCOMPARE(choice.platform, platform);
    QCOMPARE(choice.ownFrame, ownFrame);
}

void WindowSystemTest::shouldGiveUpOnACompositorThatNeverAnswers()
{
    const SilentDisplay display(QStringLiteral("varnoket-silent-wl"));
    QVERIFY(display.isListening());
    qputenv("WAYLAND_DISPLAY", "varnoket-silent-wl");
    QElapsedTimer stopwatch;
    stopwatch.start();
    QCOMPARE(WindowSystem::askCompositor(std::chrono::milliseconds(500)), Compositor::NoAnswer);
    // The lower bound shows that the probe really waited out its 500 ms and didn't fail at once;
    // the upper one leaves room for a busy machine.
    QVERIFY2(stopwatch.elapsed() >= 480 && stopwatch.elapsed() < 2'000,
             qPrintable(QString::number(stopwatch.elapsed())));
}

void WindowSystemTest::shouldLeaveTheCompositorsOwnSocketAlone()
{
    // A compositor that starts the program hands it one end of a socket pair.
    int pair[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The variable carries the descriptor's number, so a pair[1] of 7 gives WAYLAND_SOCKET=7.
    setSession({ "XDG_SESSION_TYPE=wayland", QStringLiteral("WAYLAND_SOCKET=%1").arg(pair[1]) });
    const WindowSystem::Choice choice = WindowSystem::choose();
    QVERIFY(choice.platform.isEmpty());
    QVERIFY(choice.ownFrame);
    // libwayland's connect call takes over this descriptor and unsets the variable, so a probe
    // made that way would use up the only connection the program gets.
    QCOMPARE(qgetenv("WAYLAND_SOCKET"), QByteArray::number(pair[1]));
    // F_GETFD fails on a closed descriptor, so this shows that pair[1] is still open.
    QVERIFY(fcntl(pair[1], F_GETFD) != -1);
    close(pair[0]);
    close(pair[1]);
}

void WindowSystemTest::shouldStartThroughXWaylandWhenTheCompositorNeverAnswers()
{
    // The real program, in a Wayland session whose compositor accepts and
    // never answers, with an X server beside it (this test runs under Xvfb);
    // the browser it starts for 官方网站 gets the session's environment.
    const QString xDisplay = QString::fromLocal8Bit(m_xDisplay);
    if (xDisplay.isEmpty())
        QSKIP("needs an X server: CTest runs it on Xvfb as tst_windowsystem_xwayland");
    const SilentDisplay display(QStringLiteral("varnoket-silent-wl"));
    QVERIFY(display.isListening());
    QTemporaryDir browser;
    QFile xdgOpen(browser.filePath(QStringLiteral("xdg-open")));
    QVERIFY(xdgOpen.open(QIODevice::WriteOnly));
    // $0 is the script's own path, so the environment lands beside it in xdg-open.env.
    xdgOpen.write("#!/bin/sh\nenv >\"$0.env\"\n");
    xdgOpen.close();
    xdgOpen.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Taken after init() has run, so QT_QPA_PLATFORM is absent and DISPLAY has to be put back
    // below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("varnoket-silent-wl"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("DISPLAY"), xDisplay);
    // In front, so that the script is found before a real xdg-open.
    environment.insert(QStringLiteral("PATH"), browser.path() + u':' + environment.value(QStringLiteral("PATH")));
    // Returns nothing on a timeout or a failed exit code, which the search loop below takes as no
    // window yet.
    const auto xdotool = [&](const QStringList &arguments) {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(5'000) && tool.exitCode() == 0 ? tool.readAllStandardOutput().trimmed()
                                                                   : QByteArray();
    };

    // Declared after the display and the folder, so a failed check destroys it, and with that
    // kills the program, before they go.
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer stopwatch;
    stopwatch.start();
    program.start(QStringLiteral(VARNOKET_PROGRAM), {});
    QVERIFY(program.waitForStarted(5'000));
    QByteArray window;
    // A probe without a bound would wait for the compositor for ever, and no
    // window would map; a generous deadline, since nothing is timed by it.
    while (window.isEmpty() && stopwatch.elapsed() < 60'000) {
        // xdotool prints one window id a line; the first is used.
        window = xdotool({ "search", "--onlyvisible", "--name", "^Varnoket1\\.01$" }).split('\n').value(0);
        if (window.isEmpty())
            QTest::qSleep(50);
    }
    QVERIFY2(!window.isEmpty(), program.readAll().constData());
    qInfo("mapped %lld ms after the start", stopwatch.elapsed());

    // 官方网站, at its place in the window.
    xdotool({ "mousemove", "--window", QString::fromLatin1(window), "221", "156", "click", "1" });
    QFile browserEnvironment(xdgOpen.fileName() + QStringLiteral(".env"));
    // Waits for content, not just for the file: the shell creates it empty before env writes.
    QVERIFY(QTest::qWaitFor([&] { return browserEnvironment.size() > 0; }, 10'000));
    program.kill();
    // Waiting for the end collects the remaining output for the check below.
    program.waitForFinished(5'000);
    QVERIFY2(program.readAll().contains("through XWayland"), "the program did not say it chose XWayland");
    QVERIFY(browserEnvironment.open(QIODevice::ReadOnly));
    const QByteArray browserSees = browserEnvironment.readAll();
    // The platform chosen for the program itself must not reach the browser, which would otherwise
    // be pushed onto X11 too.
    QVERIFY2(!browserSees.contains("QT_QPA_PLATFORM="), browserSees.constData());
    QVERIFY(browserSees.contains("WAYLAND_DISPLAY=varnoket-silent-wl\n"));
}

// Guiless, so the test process loads no platform plugin and needs no display, even with the
// session variables cleared.
QTEST_GUILESS_MAIN(WindowSystemTest)
#include "tst_windowsystem.moc"
