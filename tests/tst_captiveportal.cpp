// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "IsolatedNetwork.h"
#include "ModalWatcher.h"
#include "NameServer.h"
#include "NginxSite.h"
#include "ReportJob.h"
#include "ReportMemo.h"
#include "Unit1.h"
#include "UrlHandlerLog.h"

#include <QPushButton>
#include <QtTest>

#include <memory>

// The window behind networks that hold every request until their user signs
// in, each played by a real nginx under a name of its own, found through the
// test namespace's own name server; and sites that only answer oddly, whose
// answers are shown as they are.
class CaptivePortalTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void shouldSayWhenTheNetworkAsksForASignIn_data();
    void shouldSayWhenTheNetworkAsksForASignIn();

private:
    QString siteHost(const QString &name) const { return QStringLiteral("%1.example:%2").arg(name).arg(m_port); }
    // Runs a report against siteHost; its last line, and no error box.
    QString reportLine(const QString &siteHost);
    QUrl pressButton3();

    quint16 m_port = 0;
    QTemporaryDir m_files;
    NginxSite m_networks;
    std::unique_ptr<NameServer> m_nameServer;
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<UrlHandlerLog> m_urlHandler;
};

void CaptivePortalTest::initTestCase()
{
    ENTER_ISOLATED_NETWORK();
    m_port = NginxSite::freePort();
    // Each row's network, a server of its own named NAME.example; what a
    // portal sends the browser to, under example.net.
    const QByteArray listen = "listen 127.0.0.1:" + QByteArray::number(m_port) + ";\n";
    const QByteArray address = "location = /Data/IP/ip.asp";
    const auto server = [&](const QByteArray &name, const QByteArray &locations) {
        m_networks.addHttpConfig("server {\n" + listen + "server_name " + name + ".example;\ndefault_type text/plain;\n"
                                 + locations + "\n}");
    };
    const QByteArray port = QByteArray::number(m_port);
    server("own", address + " { return 200 '203.0.113.7'; }");
    server("within", address + " { return 302 /ip; }\nlocation = /ip { return 200 '203.0.113.8'; }");
    server("moved", address + " { return 301 http://moved-here.example:" + port + "/Data/IP/ip.asp; }");
    server("moved-here", address + " { return 200 '203.0.113.9'; }");
    server("broken", address + " { return 500; }");
    server("locked",
           address + " { default_type text/html; return 401 '<html><body><form action=/in></form></body></html>'; }");
    server("plain", address + " { return 200 '203.0.113.7 (see index.html)'; }");
    server("hotel", address + " { return 302 http://login.example.net/portal?from=ip&room=12; }");
    server("train", address + " { return 302 https://login.example.net:8443/start; }");
    server("cafe", address + " { return 303 http://192.0.2.1/login; }");
    server("guest", address + " { return 307 https://wifi.example.net/; }");
    server("airport", address
                          + " { default_type text/html; return 511 '<html><body><p>Sign in <a "
                            "href=\"https://login.example.net/start?a=1&amp;b=2\">here</a></p></body></html>'; }");
    server("office", address + " { return 511 'Network Authentication Required'; }");
    server("hijacked", address
                           + " { default_type text/html; return 200 '  <!doctype HTML><html><head><title>Sign "
                             "in</title></head><body>Welcome</body></html>'; }");
    server("intercepted", address + " { return 200 '<div><FORM action=\"/login\"><input name=u></FORM></div>'; }");

    // Pages as real portals send them: larger than any answer, XHTML with
    // its identifiers, moving on by script or meta refresh.
    const QByteArray padding = "<p>" + QByteArray(20 * 1024, 'x') + "</p>";
    const auto file = [&](const QByteArray &name, const QByteArray &contents) {
        QFile page(m_files.filePath(QString::fromLatin1(name)));
        page.open(QIODevice::WriteOnly);
        page.write(contents);
        return QFile::encodeName(page.fileName());
    };
    server("big", address + " { default_type text/html; alias "
                      + file("big.html", "<!DOCTYPE html><html><head><style>p{}</style></head><body>"
                                         "<form action=\"https://login.example.net/big\"></form>"
                                             + padding + "</body></html>")
                      + "; }");
    server("big-redirect", address
                               + " { error_page 418 =302 /big.html; return 418; }\n"
                                 "location = /big.html { internal; default_type text/html; alias "
                               + file("redirect.html", "<html><body>" + padding + "</body></html>")
                               + "; add_header Location http://login.example.net/moved always; }");
    server("xhtml", address
                        + " { default_type application/xhtml+xml; return 511 '<?xml version=\"1.0\"?>"
                          "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                          "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p><a "
                          "href=\"https://login.example.net/xhtml#top\">Sign in</a></p></body></html>'; }");
    server("scripted", address
                           + " { default_type text/html; return 200 "
                             "'<script>window.location=\"https://login.example.net/script\"</script>'; }");
    server("refresh", address
                          + " { default_type text/html; return 200 '<!-- portal --><meta http-equiv=Refresh "
                            "content=\"0; URL=https://login.example.net/meta?a=1&amp;b=2\">'; }");
    server("prolog", address
                         + " { default_type text/xml; return 200 '\xEF\xBB\xBF<?xml version=\"1.0\"?>"
                           "<WISPAccessGatewayParam><Redirect/></WISPAccessGatewayParam>'; }");
    server("userpart", address + " { return 302 http://own.example@evil.example.net/login#x; }");
    // A refresh relative to the page, before an advert's absolute link.
    server("relative", address
                           + " { default_type text/html; return 200 '<html><head><meta http-equiv=\"refresh\" "
                             "content=\"0; url=/login?room=12\"></head><body><a "
                             "href=\"http://ads.example.net/offer\">Offer</a></body></html>'; }");
    // A ">" inside a quoted attribute value, before the link's target.
    server("quoted", address
                         + " { default_type text/html; return 200 '<html><body><a title=\"a>b\" "
                           "href=\"http://login.example.net/quoted\">Sign in</a></body></html>'; }");
    server("refresh-userpart",
           address
               + " { default_type text/html; return 200 '<meta http-equiv=refresh "
                 "content=\"0; url=http://refresh-userpart.example@evil.example.net/meta#top\">'; }");
    server("nowhere", address + " { return 302; }");
    server("lookalike", address + " { return 302 'http://l\xD0\xBEgin.example.net/'; }");
    server("leaving", address + " { return 301 http://left.example:" + port + "/Data/IP/ip.asp; }");
    server("left", address + " { return 302 /login; }");
    // Redirects within the site: five are followed, a sixth is one too many.
    QByteArray five = address + " { return 302 /r1; }\n";
    QByteArray six = address + " { return 302 /r1; }\n";
    for (int hop = 1; hop <= 5; ++hop) {
        const QByteArray here = "location = /r" + QByteArray::number(hop);
        const QByteArray next = " { return 302 /r" + QByteArray::number(hop + 1) + "; }\n";
        five += here + (hop < 5 ? next : QByteArray(" { return 200 '203.0.113.5'; }\n"));
        six += here + next;
    }
    server("five", five);
    server("six", six + "location = /r6 { return 200 '203.0.113.6'; }");
    QString error;
    QVERIFY2(m_networks.start(&error), qPrintable(error));
    m_nameServer = std::make_unique<NameServer>();
    QVERIFY2(
        m_nameServer->start({ QStringLiteral("example=127.0.0.1"), QStringLiteral("example.net=127.0.0.1") }, &error),
        qPrintable(error));
    m_urlHandler = std::make_unique<UrlHandlerLog>();
}

void CaptivePortalTest::cleanupTestCase()
{
    m_urlHandler.reset();
    m_nameServer.reset();
}

void CaptivePortalTest::init()
{
    QVERIFY(IsolatedNetwork::addLan());
}

void CaptivePortalTest::cleanup()
{
    m_form.reset();
    IsolatedNetwork::ip(QStringLiteral("link del v0"), IsolatedNetwork::OnFailure::StayQuiet);
}

QString CaptivePortalTest::reportLine(const QString &siteHost)
{
    m_form = std::make_unique<TForm1>(siteHost);
    m_form->show();
    ModalWatcher box(2'000);
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    if (!QTest::qWaitFor([this] { return !m_form->Report->isRunning() && m_form->Button1->isEnabled(); }, 40'000))
        return QStringLiteral("(the report did not end)");
    if (box.seen)
        return QStringLiteral("(an error box: %1)").arg(box.text);
    return m_form->Memo1->toPlainText().split(u'\n').value(3);
}

QUrl CaptivePortalTest::pressButton3()
{
    m_urlHandler->clear();
    QTest::mouseClick(m_form->Button3, Qt::LeftButton);
    return m_urlHandler->calls(1).value(0).url;
}

void CaptivePortalTest::shouldSayWhenTheNetworkAsksForASignIn_data()
{
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("line"); // the public address line
    QTest::addColumn<QString>("opened"); // what 官方网站 opens then; empty: the site, as ever

    const QString signIn = QStringLiteral("外网IP:此网络要求先登录");
    QTest::newRow("302 to a login host") << "hotel" << signIn + QStringLiteral(" (login.example.net)")
                                         << "http://login.example.net/portal?from=ip&room=12";
    QTest::newRow("302 to https, not followed into its own certificate")
        << "train" << signIn + QStringLiteral(" (login.example.net)") << "https://login.example.net:8443/start";
    QTest::newRow("303 to an address") << "cafe" << signIn + QStringLiteral(" (192.0.2.1)") << "http://192.0.2.1/login";
    QTest::newRow("307 to another host's home page")
        << "guest" << signIn + QStringLiteral(" (wifi.example.net)") << "https://wifi.example.net/";
    QTest::newRow("511 with a link") << "airport" << signIn + QStringLiteral(" (login.example.net)")
                                     << "https://login.example.net/start?a=1&b=2";
    QTest::newRow("511 without a link") << "office" << signIn << QString();
    QTest::newRow("200 with a login page, the name resolved to the portal") << "hijacked" << signIn << QString();
    QTest::newRow("200 with only a form, the request intercepted") << "intercepted" << signIn << QString();

    QTest::newRow("200 with a login page of 20 KB")
        << "big" << signIn + QStringLiteral(" (login.example.net)") << "https://login.example.net/big";
    QTest::newRow("302 to a login host, carrying 20 KB")
        << "big-redirect" << signIn + QStringLiteral(" (login.example.net)") << "http://login.example.net/moved";
    QTest::newRow("511 in XHTML: its login link, not its DTD")
        << "xhtml" << signIn + QStringLiteral(" (login.example.net)") << "https://login.example.net/xhtml";
    QTest::newRow("200 that moves on by script") << "scripted" << signIn << QString();
    QTest::newRow("200 that moves on by meta refresh")
        << "refresh" << signIn + QStringLiteral(" (login.example.net)") << "https://login.example.net/meta?a=1&b=2";
    QTest::newRow("200 that opens with an XML prolog") << "prolog" << signIn << QString();
    QTest::newRow("200 with a relative meta refresh before an advert's link")
        << "relative" << signIn + QStringLiteral(" (relative.example)")
        << QStringLiteral("http://relative.example:%1/login?room=12").arg(m_port);
    QTest::newRow("200 with a \">\" inside a quoted attribute before the link")
        << "quoted" << signIn + QStringLiteral(" (login.example.net)") << "http://login.example.net/quoted";
    QTest::newRow("200 with a meta refresh whose target has a user part and a fragment")
        << "refresh-userpart" << signIn + QStringLiteral(" (evil.example.net)") << "http://evil.example.net/meta";
    QTest::newRow("302 to a login page with a user part that names the site")
        << "userpart" << signIn + QStringLiteral(" (evil.example.net)") << "http://evil.example.net/login";
    const QString lookalike = QString::fromLatin1(QUrl::toAce(QStringLiteral("l\u043Egin.example.net")));
    QTest::newRow("302 to a look-alike international host, shown as ASCII")
        << "lookalike" << signIn + QStringLiteral(" (%1)").arg(lookalike)
        << QStringLiteral("http://%1/").arg(lookalike);
    QTest::newRow("a chain that leaves the site, then moves to a login path")
        << "leaving" << signIn + QStringLiteral(" (left.example)")
        << QStringLiteral("http://left.example:%1/login").arg(m_port);
    QTest::newRow("302 without a Location")
        << "nowhere"
        << QStringLiteral("(an error box: 网站的重定向没有可用的地址: The answer of http://%1/Data/IP/ip.asp "
                          "is a redirect (302) without a usable Location.)")
               .arg(siteHost(QStringLiteral("nowhere")))
        << QString();
    QTest::newRow("five redirects within the site") << "five" << QStringLiteral("外网IP:203.0.113.5") << QString();
    QTest::newRow("six redirects within the site")
        << "six" << QStringLiteral("(an error box: 网站的重定向次数过多: Maximum (5) redirects followed.)")
        << QString();

    QTest::newRow("our own site") << "own" << QStringLiteral("外网IP:203.0.113.7") << QString();
    QTest::newRow("a redirect within the site") << "within" << QStringLiteral("外网IP:203.0.113.8") << QString();
    QTest::newRow("moved to another host, the same page")
        << "moved" << QStringLiteral("外网IP:203.0.113.9") << QString();
    QTest::newRow("500 with an html page")
        << "broken" << QStringLiteral("外网IP:<html>") << QString(); // nginx's own page, its first line
    QTest::newRow("401 with a body") << "locked"
                                     << QStringLiteral("外网IP:<html><body><form action=/in></form></body></html>")
                                     << QString();
    QTest::newRow("plain text that names html")
        << "plain" << QStringLiteral("外网IP:203.0.113.7 (see index.html)") << QString();
}

void CaptivePortalTest::shouldSayWhenTheNetworkAsksForASignIn()
{
    QFETCH(QString, network);
    QFETCH(QString, line);
    QFETCH(QString, opened);

    QCOMPARE(reportLine(siteHost(network)), line);
    const QString report = m_form->Memo1->toPlainText();
    if (line.contains(QStringLiteral("登录")))
        QVERIFY2(!report.contains(u'<') && !report.contains(QLatin1String("Sign")), qPrintable(report));
    const QUrl site(QStringLiteral("http://%1/?qq=Kestrune1.01").arg(siteHost(network)));
    QCOMPARE(pressButton3(), opened.isEmpty() ? site : QUrl(opened));

    // Signed in: the next report finds the site, and 官方网站 opens it again.
    QCOMPARE(reportLine(siteHost(QStringLiteral("own"))), QStringLiteral("外网IP:203.0.113.7"));
    QCOMPARE(pressButton3(), QUrl(QStringLiteral("http://%1/?qq=Kestrune1.01").arg(siteHost(QStringLiteral("own")))));
}

QTEST_MAIN(CaptivePortalTest)
#include "tst_captiveportal.moc"
