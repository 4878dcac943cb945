// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConnectionType.h"

#include <QtTest>

// The one table both platforms reduce the connected state and its flags by.
class ConnectionTypeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shouldReduceStateToOneWord_data();
    void shouldReduceStateToOneWord();
};

void ConnectionTypeTest::shouldReduceStateToOneWord_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QString>("word");

    QTest::newRow("not connected, whatever the flags") << false << 0x0Fu << QString();
    // From here to the busy rows the highest known bit decides: 0x06 is 0x04 and 0x02 together and
    // gives Proxy, not LAN.
    QTest::newRow("modem alone") << true << 0x01u << "Modem";
    QTest::newRow("lan over modem") << true << 0x03u << "LAN";
    QTest::newRow("proxy over lan") << true << 0x06u << "Proxy";
    QTest::newRow("busy over all") << true << 0x0Fu << "Busy";
    QTest::newRow("busy modem") << true << 0x09u << "Busy";
    // A connected state with no known bit still returns true, with an empty word.
    QTest::newRow("unknown bit 0x10 only") << true << 0x10u << QString();
    QTest::newRow("unknown bit 0x20 only") << true << 0x20u << QString();
    QTest::newRow("unknown bit 0x40 only") << true << 0x40u << QString();
    // 0xF2 is 0x02 plus the four bits from 0x10 to 0x80, which must not hide the LAN bit.
    QTest::newRow("unknown bits beside lan") << true << 0xF2u << "LAN";
}

void ConnectionTypeTest::shouldReduceStateToOneWord()
{
    QFETCH(bool, connected);
    QFETCH(quint32, flags);
    QFETCH(QString, word);

    // Filled beforehand, so that rows expecting an empty word prove the function clears it.
    QString answer = QStringLiteral("left from before");
    QCOMPARE(connectionTypeFromState({ connected, flags }, answer), connected);
    QCOMPARE(answer, word);
}

QTEST_GUILESS_MAIN(ConnectionTypeTest)
#include "tst_connectiontype.moc"
