// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConnectionType.h"
#include "ErrorOf.h"
#include "FaultServer.h"
#include "HttpGet.h"
#include "IsolatedNetwork.h"
#include "ListReportView.h"
#include "LocalAddress.h"
#include "NetworkReport.h"
#include "SystemProxy.h"

#include <QtTest>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;
namespace {

const QString waiting = QStringLiteral("请稍候正在分析网络...");
const QString lanLine = QStringLiteral("LAN 局域网模式.");

// Lowers the open-file limit to the files open now, so that the next socket fails.
class NoMoreFiles
{
public:
    // dup returns the lowest free descriptor. With 0 to 6 open it gives 7, and a limit of 7 allows
    // nothing above 6, so the next open fails although 7 has been closed again. The hard limit
    // stays as it was, which lets the destructor raise the soft one without privileges.
    NoMoreFiles()
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        const int lowestFree = dup(0);
        close(lowestFree);
        const rlimit tight { rlim_t(lowestFree), m_saved.rlim_max };
        setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~NoMoreFiles() { setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved {};
};

// Reports a LAN connection without asking the kernel, so a report gets past its first question
// whatever the machine's network is.
ConnectionQuery answeringLan()
{
    return [](QString &word, const QString &) {
        word = QStringLiteral("LAN");
        return true;
    };
}

} // namespace

// The probe when the kernel cannot be asked, and the process's signals while
// it fetches (servers that misbehave: tst_httpfaults).
class ProbeFaultsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void shouldRaiseReadableErrorWhenNetlinkCannotBeOpened();
    void shouldLeaveSignalHandlingAloneWhileFetching();

private:
    LocalAddress m_localAddress;
};

void ProbeFaultsTest::initTestCase()
{
    // As root, in a namespace of its own: only loopback is there.
    QString whyNot;
    if (!IsolatedNetwork::enter(&whyNot))
        qInfo("not isolated (%s): the faults still only name loopback", qPrintable(whyNot));
    // A report and its failure once while files can still be opened: the
    // sanitized build checks an object's type on its first use through a
    // pipe, which it could not open once a test has taken the files away.
    ListReportView view;
    QString word;
    errorOf([&] { GetConnectionType(word); });
    errorOf([&] { NetworkReport(view, m_localAddress, QStringLiteral("127.0.0.1:9"), answeringLan()); });
}

void ProbeFaultsTest::shouldRaiseReadableErrorWhenNetlinkCannotBeOpened()
{
    QStringList messages;
    ListReportView kernelAsked;
    ListReportView connectionGiven;
    // No helper left running from before: with no descriptor free it cannot
    // be started either, and the report says why it stopped where it did.
    SystemProxy::stopHelper();
    {
        const NoMoreFiles noMoreFiles;
        QString word;
        messages.append(errorOf([&] { GetConnectionType(word); }));
        messages.append(errorOf([&] { m_localAddress.LocalIP(); }));
        messages.append(errorOf([&] { NetworkReport(kernelAsked, m_localAddress, QStringLiteral("127.0.0.1:9")); }));
        messages.append(errorOf(
            [&] { NetworkReport(connectionGiven, m_localAddress, QStringLiteral("127.0.0.1:9"), answeringLan()); }));
    }
    QCOMPARE(messages.size(), 4);
    for (const QString &message : std::as_const(messages))
        QVERIFY2(message.startsWith(
                     QStringLiteral("无法读取本机的网络状态: Cannot read the network links from the kernel: ")),
                 qPrintable(message));
    QCOMPARE(kernelAsked.lines, QStringList { waiting });
    QCOMPARE(connectionGiven.lines, (QStringList { waiting, lanLine }));
}

void ProbeFaultsTest::shouldLeaveSignalHandlingAloneWhileFetching()
{
    // Signal dispositions belong to the whole process, and the window's toolkit
    // has its own: the fetch must not swap them, not even for its duration.
    struct sigaction ours
    {
    };
    ours.sa_handler = [](int) {};
    struct sigaction saved
    {
    };
    sigaction(SIGPIPE, &ours, &saved);

    std::atomic<bool> changed { true };
    const FaultServer server({ FaultServer::call([&] {
                                   struct sigaction now
                                   {
                                   };
                                   sigaction(SIGPIPE, nullptr, &now);
                                   changed = now.sa_handler != ours.sa_handler;
                               }),
                               FaultServer::send(FaultServer::answer("text/plain", "203.0.113.7")) });
    const QString body = HttpGetText(addressReportUrl(server.host()));
    sigaction(SIGPIPE, &saved, nullptr);
    QCOMPARE(body, QStringLiteral("203.0.113.7"));
    QVERIFY2(!changed, "SIGPIPE's handler was replaced while the page was fetched");
}

QTEST_GUILESS_MAIN(ProbeFaultsTest)
#include "tst_probefaults.moc"
