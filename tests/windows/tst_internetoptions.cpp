// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "InternetOptions.h"

#include <QtTest>

// Internet Options' proxy lists as the Windows build reads them.
class InternetOptionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shouldTakeTheSchemesProxy_data();
    void shouldTakeTheSchemesProxy();
    void shouldBypassListedHosts_data();
    void shouldBypassListedHosts();
};

void InternetOptionsTest::shouldTakeTheSchemesProxy_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("proxy");

    QTest::newRow("one proxy for all") << "proxy.example:8080"
                                       << "http"
                                       << "http://proxy.example:8080";
    QTest::newRow("the scheme's own") << "http=a.example:1;https=b.example:2"
                                      << "https"
                                      << "http://b.example:2";
    QTest::newRow("the scheme's own over one for all") << "all.example:3 http=own.example:4"
                                                       << "http"
                                                       << "http://own.example:4";
    QTest::newRow("scheme named in any case") << "HTTP=a.example:1"
                                              << "http"
                                              << "http://a.example:1";
    QTest::newRow("another scheme's alone: none") << "ftp=a.example:21"
                                                  << "http" << QString();
    QTest::newRow("socks, version 4") << "socks=s.example:1080"
                                      << "http"
                                      << "socks4://s.example:1080";
    QTest::newRow("one for all over socks") << "socks=s.example:1080;all.example:3"
                                            << "http"
                                            << "http://all.example:3";
    QTest::newRow("address with its own scheme kept") << "https=https://tls.example:443"
                                                      << "https"
                                                      << "https://tls.example:443";
    QTest::newRow("empty entries and blanks") << " ;; http= ; a.example:1 "
                                              << "http"
                                              << "http://a.example:1";
    QTest::newRow("nothing") << QString() << "http" << QString();
}

void InternetOptionsTest::shouldTakeTheSchemesProxy()
{
    QFETCH(QString, list);
    QFETCH(QString, scheme);
    QFETCH(QString, proxy);

    QCOMPARE(InternetOptions::proxyFor(list, scheme), proxy);
}

void InternetOptionsTest::shouldBypassListedHosts_data()
{
    QTest::addColumn<QString>("bypassList");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("bypassed");

    QTest::newRow("name listed") << "site.example;other.example"
                                 << "other.example" << true;
    QTest::newRow("name not listed") << "site.example"
                                     << "www.site.example" << false;
    QTest::newRow("wildcard") << "*.site.example"
                              << "www.site.example" << true;
    QTest::newRow("wildcard in any case") << "*.SITE.example"
                                          << "www.site.EXAMPLE" << true;
    QTest::newRow("address with wildcard") << "127.0.0.*"
                                           << "127.0.0.1" << true;
    QTest::newRow("wildcard matches no more than its text") << "127.0.0.*"
                                                            << "127.0.1.1" << false;
    QTest::newRow("wildcards within the name") << "w*.*.example"
                                               << "www.site.example" << true;
    QTest::newRow("wildcard for none of the text") << "site.example*"
                                                   << "site.example" << true;
    QTest::newRow("wildcards, the last text unmatched") << "*.site.*.example"
                                                        << "a.site.b.example.org" << false;
    QTest::newRow("a question mark is a character") << "site?.example"
                                                    << "sites.example" << false;
    QTest::newRow("tabs and line breaks between entries") << "a.example\t\r\nb.example"
                                                          << "b.example" << true;
    QTest::newRow("scheme before the name") << "http://site.example"
                                            << "site.example" << true;
    QTest::newRow("<local>: a name without a dot") << "<local>"
                                                   << "intranet" << true;
    QTest::newRow("<local>: not a name with dots") << "<local>"
                                                   << "127.0.0.1" << false;
    QTest::newRow("<local>: not an IPv6 address") << "<local>"
                                                  << "::1" << false;
    QTest::newRow("blanks between entries") << "a.example  b.example"
                                            << "b.example" << true;
    QTest::newRow("empty list") << QString() << "site.example" << false;
}

void InternetOptionsTest::shouldBypassListedHosts()
{
    QFETCH(QString, bypassList);
    QFETCH(QString, host);
    QFETCH(bool, bypassed);

    QCOMPARE(InternetOptions::bypasses(bypassList, host), bypassed);
}

QTEST_GUILESS_MAIN(InternetOptionsTest)
#include "tst_internetoptions.moc"
