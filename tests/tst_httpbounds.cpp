// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BlackHole.h"
#include "ErrorOf.h"
#include "FaultServer.h"
#include "HttpGet.h"

#include <QElapsedTimer>
#include <QtTest>

#include <optional>

using namespace std::chrono_literals;

// The bounds a fetch really runs with, when nobody injects shorter ones. Slow on
// purpose (about 40 s), so on its own, beside the quicker tests.
class HttpBoundsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shouldUseTenSecondsToConnectAndThirtyInAll_data();
    void shouldUseTenSecondsToConnectAndThirtyInAll();

private:
};

void HttpBoundsTest::shouldUseTenSecondsToConnectAndThirtyInAll_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<QString>("expected");

    QTest::newRow("connection never completes") << "black hole" << 10'000 << "Timeout was reached";
    QTest::newRow("connected, never answers") << "silent server" << 30'000 << "within 30 s";
}

void HttpBoundsTest::shouldUseTenSecondsToConnectAndThirtyInAll()
{
    QFETCH(QString, fault);
    QFETCH(int, boundMs);
    QFETCH(QString, expected);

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

    QElapsedTimer stopwatch;
    stopwatch.start();
    const QString message = errorOf([&] { HttpGetText(QStringLiteral("http://%1/Data/IP/ip.asp").arg(host)); });
    const qint64 elapsed = stopwatch.elapsed();
    // When it gave up says which bound was set, not how fast anything is.
    QVERIFY2(elapsed >= boundMs - 20 && elapsed < boundMs + 5'000, qPrintable(QString::number(elapsed)));
    QVERIFY2(message.contains(expected), qPrintable(message));
}

QTEST_GUILESS_MAIN(HttpBoundsTest)
#include "tst_httpbounds.moc"
