#include "BlackHole.h"
#include "CurlGlobal.h"
#include "ErrorOf.h"
#include "FaultServer.h"
#include "HttpGet.h"

#include <QRegularExpression>
#include <QtTest>

#include <optional>

using namespace std::chrono_literals;

// The bounds a fetch really runs with, when nobody injects shorter ones. Slow on
// purpose (about 40 s), so on its own, beside the quicker tests.
class HttpBoundsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_curl.emplace(); }
    void shouldUseTenSecondsToConnectAndThirtyInAll_data();
    void shouldUseTenSecondsToConnectAndThirtyInAll();

private:
    std::optional<CurlGlobal> m_curl;
};

void HttpBoundsTest::shouldUseTenSecondsToConnectAndThirtyInAll_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("boundMs");

    QTest::newRow("connection never completes") << "black hole" << 10'000;
    QTest::newRow("connected, never answers") << "silent server" << 30'000;
}

void HttpBoundsTest::shouldUseTenSecondsToConnectAndThirtyInAll()
{
    QFETCH(QString, fault);
    QFETCH(int, boundMs);

    const HttpLimits defaults;
    QCOMPARE(defaults.connect, 10'000ms);
    QCOMPARE(defaults.total, 30'000ms);

    std::optional<BlackHole> blackHole;
    std::optional<FaultServer> silent;
    QString host;
    if (fault == QLatin1String("black hole"))
        host = blackHole.emplace().host();
    else
        host = silent.emplace(FaultServer::Script { FaultServer::stall() }).host();

    const QString message = errorOf([&] { HttpGetText(QStringLiteral("http://%1/Data/IP/ip.asp").arg(host)); });
    // libcurl says when it gave up; that is the bound that was set, not a speed.
    const QRegularExpressionMatch after =
        QRegularExpression(QStringLiteral("after (\\d+) (ms|milliseconds)")).match(message);
    QVERIFY2(after.hasMatch(), qPrintable(message));
    const int elapsed = after.captured(1).toInt();
    QVERIFY2(elapsed >= boundMs && elapsed < boundMs + 5'000, qPrintable(message));
    QVERIFY2(message.contains(QLatin1String("Timeout was reached")) || message.contains(QLatin1String("timed out")),
             qPrintable(message));
}

QTEST_GUILESS_MAIN(HttpBoundsTest)
#include "tst_httpbounds.moc"
