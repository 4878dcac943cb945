// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LoopbackListener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// The window in the language its user's locale asks for, each locale in a
// process of its own (the language is chosen as the program starts): what
// the user reads and what a screen reader reads, a report's lines and an
// error box's message.
class LanguageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shouldSpeakTheUsersLanguage_data();
    void shouldSpeakTheUsersLanguage();
};

namespace {

struct Texts
{
    QStringList buttons; // 判断网络, 退出, 官方网站
    QStringList accessibleNames; // the buttons, the report, then the title bar's minimise and close
    QStringList notConnected;
    QStringList lan; // the waiting line, the mode line, then the local address line's prefix
    QString errorBox; // its sentence, before the library's detail
    QString changed; // the line that says the network has changed since the report
};

const Texts chinese = {
    { "判断网络", "退出", "官方网站" },
    { "判断网络", "网络报告", "退出", "官方网站", "最小化", "关闭" },
    { "请稍候正在分析网络...", "没有连接网络." },
    { "请稍候正在分析网络...", "LAN 局域网模式.", "本机IP:" },
    "无法连接网站",
    "网络已变化,请重新判断.",
};
const Texts english = {
    { "Check", "Exit", "Website" },
    { "Check", "Network report", "Exit", "Website", "Minimise", "Close" },
    { "Please wait, analysing the network...", "Not connected to a network." },
    { "Please wait, analysing the network...", "LAN local network mode.", "Local IP: " },
    "Cannot connect to the website",
    "The network has changed; check again.",
};
const Texts traditional = {
    { "判斷網路", "結束", "官方網站" },
    { "判斷網路", "網路報告", "結束", "官方網站", "最小化", "關閉" },
    { "請稍候正在分析網路...", "沒有連線網路." },
    { "請稍候正在分析網路...", "LAN 區域網路模式.", "本機IP:" },
    "無法連線網站",
    "網路已變化,請重新判斷.",
};

QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list.append(item.toString());
    return list;
}

} // namespace

Q_DECLARE_METATYPE(Texts)

void LanguageTest::shouldSpeakTheUsersLanguage_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<Texts>("texts");

    QTest::newRow("zh_CN.UTF-8") << QStringList { "LANG=zh_CN.UTF-8" } << chinese;
    QTest::newRow("C.UTF-8: the program's own") << QStringList { "LANG=C.UTF-8" } << chinese;
    QTest::newRow("POSIX") << QStringList { "LANG=POSIX" } << chinese;
    QTest::newRow("en_US.UTF-8") << QStringList { "LANG=en_US.UTF-8" } << english;
    QTest::newRow("en_GB.UTF-8") << QStringList { "LANG=en_GB.UTF-8" } << english;
    QTest::newRow("zh_TW.UTF-8") << QStringList { "LANG=zh_TW.UTF-8" } << traditional;
    QTest::newRow("zh_HK.UTF-8: Traditional too") << QStringList { "LANG=zh_HK.UTF-8" } << traditional;
    QTest::newRow("de_DE.UTF-8: no catalogue") << QStringList { "LANG=de_DE.UTF-8" } << chinese;
    QTest::newRow("LANGUAGE first") << QStringList { "LANGUAGE=en:zh_CN", "LANG=zh_CN.UTF-8" } << english;
    QTest::newRow("LANGUAGE: the first one there is") << QStringList { "LANGUAGE=de:zh_TW", "LANG=en_US.UTF-8" }
                                                      << traditional;
    QTest::newRow("LC_ALL before LANG") << QStringList { "LC_ALL=en_GB.UTF-8", "LANG=zh_CN.UTF-8" } << english;
    QTest::newRow("LC_MESSAGES before LANG") << QStringList { "LC_MESSAGES=zh_TW.UTF-8", "LANG=en_US.UTF-8" }
                                             << traditional;
}

void LanguageTest::shouldSpeakTheUsersLanguage()
{
    QFETCH(QStringList, environment);
    QFETCH(Texts, texts);

    // A site that refuses: a port that was free a moment ago, on loopback.
    quint16 closedPort = 0;
    {
        const LoopbackListener listener(1);
        closedPort = listener.port();
    }
    QProcessEnvironment settings = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "http_proxy" })
        settings.remove(QLatin1String(name));
    for (const QString &setting : environment)
        settings.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    settings.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess probe;
    probe.setProcessEnvironment(settings);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(LANGUAGE_PROBE), { QStringLiteral("127.0.0.1:%1").arg(closedPort) });
    QVERIFY(probe.waitForFinished(60'000));
    QCOMPARE(probe.exitCode(), 0);
    const QJsonObject read = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();

    QCOMPARE(strings(read.value(QStringLiteral("buttons"))), texts.buttons);
    QCOMPARE(strings(read.value(QStringLiteral("accessibleNames"))), texts.accessibleNames);
    QCOMPARE(strings(read.value(QStringLiteral("toolTips"))), texts.accessibleNames.mid(4));
    QCOMPARE(strings(read.value(QStringLiteral("notConnected"))), texts.notConnected);
    const QStringList lan = strings(read.value(QStringLiteral("lan")));
    QCOMPARE(lan.size(), 3);
    QCOMPARE(lan.mid(0, 2), texts.lan.mid(0, 2));
    QVERIFY2(lan[2].startsWith(texts.lan[2]), qPrintable(lan[2]));
    QCOMPARE(read.value(QStringLiteral("changed")).toString(), texts.changed);
    // The program's sentence, then libcurl's own words, untranslated.
    const QString errorBox = read.value(QStringLiteral("errorBox")).toString();
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(texts.errorBox)
                                                                    + QStringLiteral(": Failed to connect .*\\.")))
                 .match(errorBox)
                 .hasMatch(),
             qPrintable(errorBox));
}

QTEST_GUILESS_MAIN(LanguageTest)
#include "tst_language.moc"
