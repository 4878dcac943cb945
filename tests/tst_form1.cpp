// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Application.h"
#include "DesktopUrlHandler.h"
#include "Error.h"
#include "FaultServer.h"
#include "IsolatedNetwork.h"
#include "ModalWatcher.h"
#include "NginxSite.h"
#include "ReportJob.h"
#include "ReportMemo.h"
#include "StyleManager.h"
#include "Translation.h"
#include "Unit1.h"
#include "UrlHandlerLog.h"

#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Calls back on each event of one type that reaches the watched object.
class EventWatcher : public QObject
{
public:
    // The watched object must outlive neither more nor less than Qt allows: destroying the watcher
    // removes the filter, so a local one stops calling back at the end of its test.
    EventWatcher(QObject *watched, QEvent::Type type, std::function<void()> onEvent)
        : m_type(type)
        , m_onEvent(std::move(onEvent))
    {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // The callback runs before the object handles the event. On a paint event it therefore
        // sees the text that is about to be drawn.
        if (event->type() == m_type)
            m_onEvent();
        // False passes the event on, so watching does not change what the window does.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_onEvent;
};

} // namespace

// The main window on a real (offscreen) Qt platform.
class Form1Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void shouldOpenAsDesigned();
    void shouldMoveFocusInTabOrder();
    void shouldFitTextsInControls_data();
    void shouldFitTextsInControls();
    void shouldKeepCaretWithinItsLine_data();
    void shouldKeepCaretWithinItsLine();
    void shouldWriteReportOnButton1();
    void shouldShowEachLineWhileTheReportWaits();
    void shouldShowFirstLineAfterLongAnswer();
    void shouldShowErrorBoxAndKeepLinesWhenFetchFails();
    void shouldEndErrorTextWithStop_data();
    void shouldEndErrorTextWithStop();
    void shouldShowMessagesAsPlainText_data();
    void shouldShowMessagesAsPlainText();
    void shouldOpenSiteWithCurrentVersion();
    void shouldHandOnlyWebAddressesToTheUrlHandler_data();
    void shouldHandOnlyWebAddressesToTheUrlHandler();
    void shouldCloseOnButton2();
    void shouldFindStyleByNameInAnyCase_data();
    void shouldFindStyleByNameInAnyCase();
    void shouldSayWhenStyleIsNotFound();
    void shouldGreyOutWhatIsDisabled();
    void shouldCarryIconInEverySize();

private:
    void setUpLan();
    void showForm(const QString &siteHost);
    // Presses 判断网络 and lets the event loop run until the report has ended.
    bool pressReport();
    QStringList memoLines() const { return m_form->Memo1->toPlainText().split(u'\n'); }
    // The texts of the report's context, as catalogue says them (the
    // program's own Chinese when empty), any number in them 502.
    static QStringList reportTexts(const QString &catalogue);

    // False when the namespace could not be entered; the tests that need no LAN run all the same.
    bool m_isolated = false;
    NginxSite m_site;
    // Made anew for each row. Declared after m_site, so it is destroyed before the site it may be
    // talking to.
    std::unique_ptr<TForm1> m_form;
};

// The namespace is entered before the site starts, so that nginx listens inside it. Failing to
// enter is not an error here, as only the tests that call setUpLan() depend on it.
void Form1Test::initTestCase()
{
    QString whyNot;
    m_isolated = IsolatedNetwork::enter(&whyNot);
    QString error;
    QVERIFY2(m_site.start(&error), qPrintable(error));
}

void Form1Test::init()
{
    showForm(m_site.host());
}

// The window goes first, while the network its report may be using is still there. v0 exists only
// after setUpLan(), so a failing delete is kept quiet.
void Form1Test::cleanup()
{
    m_form.reset();
    if (m_isolated)
        IsolatedNetwork::ip(QStringLiteral("link del v0"), IsolatedNetwork::OnFailure::StayQuiet);
}

// Also called within a test to replace the window from init(), with another site or after a
// translator was installed. The new form is built before the assignment destroys the old one.
void Form1Test::showForm(const QString &siteHost)
{
    m_form = std::make_unique<TForm1>(siteHost);
    m_form->show();
    // The focus and key tests rely on this wait: an inactive window has no focus widget to ask for
    // or send keys to.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

bool Form1Test::pressReport()
{
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    // The report's own bounds, and some.
    return QTest::qWaitFor([this] { return !m_form->Report->isRunning() && m_form->Button1->isEnabled(); }, 40'000);
}

void Form1Test::setUpLan()
{
    if (!m_isolated)
        ENTER_ISOLATED_NETWORK();
    QVERIFY(IsolatedNetwork::addLan());
}

void Form1Test::shouldOpenAsDesigned()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Varnoket1.01"));
    QCOMPARE(m_form->Memo1->toPlainText(), QString());
    QCOMPARE(m_form->Edit_Ver->text(), QStringLiteral("1.01"));
    // The field is hidden but in use: its text becomes the version in the address that Button3
    // opens.
    QVERIFY(!m_form->Edit_Ver->isVisible());
    QCOMPARE(QApplication::focusWidget(), m_form->Button1);

    QCOMPARE(m_form->size(), QSize(347, 181));
    // Equal minimum and maximum mean that the window cannot be resized, which is why the fixed
    // positions below can hold.
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
    QVERIFY(!(m_form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(m_form->windowFlags() & Qt::WindowMinimizeButtonHint);

    // Left to right: the report, the web site, exit.
    QCOMPARE(m_form->Button1->geometry(), QRect(104, 144, 75, 25));
    // Button1 ends at 104 + 75 = 179, which leaves a gap of 5 before this one; the same gap
    // follows it.
    QCOMPARE(m_form->Button3->geometry(), QRect(184, 144, 75, 25));
    QCOMPARE(m_form->Button2->geometry(), QRect(264, 144, 75, 25));
    QCOMPARE(m_form->Memo1->geometry(), QRect(8, 8, 329, 129));
    QCOMPARE(m_form->Button1->accessibleName(), QStringLiteral("判断网络"));
    QCOMPARE(m_form->Button2->accessibleName(), QStringLiteral("退出"));
    QCOMPARE(m_form->Button3->accessibleName(), QStringLiteral("官方网站"));
    // The memo has no caption of its own, so a screen reader depends on this name.
    QVERIFY(!m_form->Memo1->accessibleName().isEmpty());
}

void Form1Test::shouldMoveFocusInTabOrder()
{
    // Starts from Button1, which has the focus when the window opens, and comes back round to it.
    // This is not the order on screen, where Button3 stands left of Button2.
    const QList<QWidget *> order = { m_form->Memo1, m_form->Button2, m_form->Button3, m_form->Button1 };
    for (QWidget *next : order) {
        // Each key goes to whatever has the focus now, so one wrong step makes the following ones
        // wrong too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void Form1Test::shouldFitTextsInControls_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::newRow("the program's own Chinese") << QString();
    // Every catalogue built in, each written to fit the design's controls.
    const QStringList catalogues = Translation::catalogues();
    // An exact list, order included: a catalogue added to the program fails here until it is
    // named, and is then measured like the rest.
    QCOMPARE(catalogues, (QStringList { QStringLiteral("en"), QStringLiteral("zh_TW") }));
    for (const QString &catalogue : catalogues)
        QTest::newRow(qPrintable(catalogue)) << catalogue;
}

void Form1Test::shouldFitTextsInControls()
{
    QFETCH(QString, catalogue);
    QTranslator translator;
    if (!catalogue.isEmpty()) {
        QVERIFY(translator.load(QStringLiteral("varnoket_") + catalogue, QStringLiteral(":/i18n")));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        showForm(m_site.host());
    }
    // Run again by CTest with QT_SCALE_FACTOR=1.5 and 2: the same layout, more pixels.
    const qreal scale = m_form->devicePixelRatio();
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        QCOMPARE(scale, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    QCOMPARE(m_form->grab().size(), QSize(347, 181) * scale);
    for (QPushButton *button : { m_form->Button1, m_form->Button2, m_form->Button3 }) {
        QCOMPARE(button->size(), QSize(75, 25));
        const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
        QVERIFY2(textWidth < button->width() - 8, qPrintable(button->text()));
        QVERIFY(button->fontMetrics().height() < button->height());
    }
    // The report's fixed lines, each on one line of the view.
    for (const char *line : { "请稍候正在分析网络...", "没有连接网络.", "ADSL Modem 网模式.", "LAN 局域网模式.",
                              "Proxy 代理上网模式.", "Busy 繁忙,无法判断." }) {
        const QString text = QCoreApplication::translate("Report", line);
        const int lineWidth = m_form->Memo1->fontMetrics().horizontalAdvance(text);
        QVERIFY2(lineWidth < m_form->Memo1->viewport()->width(), qPrintable(text));
    }

    // Whole reports in view, every line of them, in the view's design size:
    // five lines with a full-length IPv6 address, and with each sentence a
    // public line can say instead of an address (the longest among them).
    const auto tr = [](const char *text) { return QCoreApplication::translate("Report", text); };
    QString mode;
    for (const char *line : { "ADSL Modem 网模式.", "LAN 局域网模式.", "Proxy 代理上网模式.", "Busy 繁忙,无法判断." })
        mode = std::max(mode, tr(line), [&](const QString &a, const QString &b) {
            return m_form->Memo1->fontMetrics().horizontalAdvance(a)
                   < m_form->Memo1->fontMetrics().horizontalAdvance(b);
        });
    const QString ipv6 = QStringLiteral("fd77:14:85a3:1234:5678:8a2e:370:7334");
    const QStringList head = { tr("请稍候正在分析网络..."), mode, tr("本机IP:") + QStringLiteral("192.168.100.200") };
    const QString public4 = tr("外网IP:") + QStringLiteral("203.0.113.255");
    QList<QStringList> reports = { head + QStringList { public4, tr("外网IPv6:") + ipv6 } };
    for (const QString &sentence : reportTexts(catalogue)) {
        reports.append(head + QStringList { public4, tr("外网IPv6:") + sentence });
        reports.append(head + QStringList { tr("外网IP:") + sentence, tr("外网IPv6:") + ipv6 });
    }
    ReportMemo *memo = m_form->Memo1;
    const QTextDocument *document = memo->document();
    const int holds = int((memo->viewport()->height() - 2 * document->documentMargin()) / memo->linePitch());
    int mostTaken = 0;
    for (const QStringList &report : reports) {
        memo->clearReport();
        for (const QString &line : report)
            memo->addLine(line);
        const qreal height = document->documentLayout()->documentSize().height();
        int taken = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QTextLayout *layout = block.layout();
            taken += layout->lineCount();
            for (int i = 0; i < layout->lineCount(); ++i)
                QVERIFY2(layout->lineAt(i).naturalTextWidth() <= memo->viewport()->width(), qPrintable(block.text()));
        }
        mostTaken = std::max(mostTaken, taken);
        QVERIFY2(taken <= holds && height <= memo->viewport()->height(),
                 qPrintable(QStringLiteral("%1 lines (%2 px) in a view that holds %3 (%4 px): %5")
                                .arg(taken)
                                .arg(height)
                                .arg(holds)
                                .arg(memo->viewport()->height())
                                .arg(report.join(u'|'))));
    }
    qInfo("at scale %.1f, the longest report takes %d of the %d lines the view holds", scale, mostTaken, holds);
}

QStringList Form1Test::reportTexts(const QString &catalogue)
{
    // The catalogue's file lists them all, each with its translation.
    QFile file(QStringLiteral(VARNOKET_TRANSLATIONS_DIR "/varnoket_%1.ts").arg(catalogue.isEmpty() ? "en" : catalogue));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    QStringList texts;
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation") && context == QLatin1String("Report"))
            texts.append((catalogue.isEmpty() ? source : xml.readElementText()).replace(QLatin1String("%1"), "502"));
    }
    return texts;
}

void Form1Test::shouldKeepCaretWithinItsLine_data()
{
    QTest::addColumn<QStringList>("report");
    QTest::addColumn<bool>("selected");
    const QStringList head = { QStringLiteral("Please wait, analysing the network..."),
                               QStringLiteral("LAN local network mode.") };
    QTest::newRow("caret below the end of a longer line")
        << head + QStringList { QStringLiteral("Local IP: 192.0.2.10"), QStringLiteral("Public IP: 127.0.0.1") }
        << false;
    QTest::newRow("Chinese lines") << QStringList {
        QStringLiteral("请稍候正在分析网络..."), QStringLiteral("LAN 局域网模式."), QStringLiteral("本机IP:192.0.2.10"),
        QStringLiteral("外网IP:127.0.0.1")
    } << false;
    QTest::newRow("caret on the second line of a wrapped one")
        << head + QStringList { QStringLiteral("Public IPv6: fd77:14:85a3:1234:5678:8a2e:370:7334 fd77:14:85a3") }
        << false;
    QTest::newRow("caret on the first line")
        << QStringList { QStringLiteral("Please wait, analysing the network...") } << false;
    QTest::newRow("caret at the end of the whole report selected")
        << head + QStringList { QStringLiteral("Local IP: 192.0.2.10"), QStringLiteral("Public IP: 127.0.0.1") }
        << true;
}

void Form1Test::shouldKeepCaretWithinItsLine()
{
    QFETCH(QStringList, report);
    QFETCH(bool, selected);
    ReportMemo *memo = m_form->Memo1;
    for (const QString &line : report)
        memo->addLine(line);
    memo->setFocus();
    QVERIFY(memo->hasFocus());
    if (selected)
        memo->selectAll();
    // Focus shows the caret at once; at no width there is none.
    const QImage withCaret = memo->viewport()->grab().toImage();
    memo->setCursorWidth(0);
    const QImage withoutCaret = memo->viewport()->grab().toImage();
    QCOMPARE(withCaret.size(), withoutCaret.size());

    // The caret's line, in the grab's pixels: the fixed-height line the end
    // of the report is on.
    const QTextBlock last = memo->document()->lastBlock();
    const QTextLayout *layout = last.layout();
    const qreal scale = withCaret.devicePixelRatio();
    const qreal lineTop = memo->document()->documentLayout()->blockBoundingRect(last).top()
                          + (layout->lineCount() - 1) * memo->linePitch();
    const int top = qRound(lineTop * scale);
    const int bottom = qRound((lineTop + memo->linePitch()) * scale);
    int inLine = 0;
    for (int y = 0; y < withCaret.height(); ++y) {
        for (int x = 0; x < withCaret.width(); ++x) {
            if (withCaret.pixel(x, y) == withoutCaret.pixel(x, y))
                continue;
            QVERIFY2(y >= top && y < bottom,
                     qPrintable(QStringLiteral("the caret drawn at (%1, %2), outside its line's rows %3 to %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(top)
                                    .arg(bottom - 1)));
            ++inLine;
        }
    }
    QVERIFY2(inLine > 0, "no caret drawn");
}

void Form1Test::shouldWriteReportOnButton1()
{
    setUpLan();
    QVERIFY(pressReport());
    QCOMPARE(memoLines(), (QStringList { QStringLiteral("请稍候正在分析网络..."), QStringLiteral("LAN 局域网模式."),
                                         QStringLiteral("本机IP:192.0.2.10"), QStringLiteral("外网IP:127.0.0.1") }));
    // A second press replaces the report.
    QVERIFY(pressReport());
    // Four again, where appending would have made eight.
    QCOMPARE(memoLines().size(), 4);
}

void Form1Test::shouldShowEachLineWhileTheReportWaits()
{
    // The lines known before the page is in are on the screen while it is
    // awaited, and 判断网络 is drawn disabled meanwhile.
    setUpLan();
    // The pause holds back the answer for 1.5 s, which is the time in which the three known lines
    // must appear. The body "10.9" is exactly the 4 bytes announced.
    const FaultServer server(
        { FaultServer::pause(1'500), FaultServer::send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n10.9") });
    showForm(server.host());
    QStringList painted;
    // Notes the memo's text at each paint of its viewport, because the text being set does not yet
    // prove that it was drawn.
    const EventWatcher watcher(m_form->Memo1->viewport(), QEvent::Paint,
                               [&] { painted.append(m_form->Memo1->toPlainText()); });
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(memoLines().size(), 3, 5'000);
    // Has to be checked within the pause; after the answer the button is enabled again.
    QVERIFY(!m_form->Button1->isEnabled());
    const QString threeLines = memoLines().join(u'\n');
    // Waits for a paint that happened with just these three lines, so drawing everything at the
    // end would not pass.
    QTRY_VERIFY(painted.contains(threeLines));
    QVERIFY(QTest::qWaitFor([this] { return m_form->Button1->isEnabled(); }, 10'000));
    QCOMPARE(memoLines().value(3), QStringLiteral("外网IP:10.9"));
}

void Form1Test::shouldShowFirstLineAfterLongAnswer()
{
    // An error page as the answer: far more lines than the view shows.
    setUpLan();
    // 60 lines of 27 bytes, 1620 in all, are enough to overflow a memo 129 px high.
    const QByteArray page = QByteArray("<p>Service unavailable</p>\n").repeated(60);
    const FaultServer server({ FaultServer::send("HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/html\r\n"
                                                 "Connection: close\r\nContent-Length: "
                                                 + QByteArray::number(page.size()) + "\r\n\r\n" + page) });
    showForm(server.host());
    QVERIFY(pressReport());

    const QScrollBar *scrollBar = m_form->Memo1->verticalScrollBar();
    // Proves that the text really overflows; otherwise the position 0 below would hold by itself.
    QVERIFY(scrollBar->maximum() > 0);
    QCOMPARE(scrollBar->value(), 0);
    // With no scroll bar to be seen, a view left at the end would give no hint of the lines above.
    QCOMPARE(m_form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memoLines().value(1), QStringLiteral("LAN 局域网模式."));
}

void Form1Test::shouldShowErrorBoxAndKeepLinesWhenFetchFails()
{
    setUpLan();
    // Nothing listens on a port that was just found free, so connecting is refused at once instead
    // of timing out.
    showForm(QStringLiteral("127.0.0.1:%1").arg(NginxSite::freePort()));

    // Must exist before the press, because the modal box opens while pressReport() is still
    // waiting.
    ModalWatcher watcher;
    // True also shows that the button became usable again after a failed report.
    QVERIFY(pressReport());
    QVERIFY(watcher.seen);
    QCOMPARE(watcher.title, QStringLiteral("Varnoket"));
    QVERIFY2(watcher.text.startsWith(QStringLiteral("无法连接网站: Failed to connect")), qPrintable(watcher.text));
    QVERIFY(watcher.text.endsWith(u'.'));
    QCOMPARE(watcher.icon, int(QMessageBox::Critical));
    QCOMPARE(watcher.buttons, QStringList { QStringLiteral("OK") });
    // In the window's face, and wrapped to no wider than the window.
    QCOMPARE(watcher.font, m_form->font());
    QVERIFY2(watcher.size.width() <= m_form->width(), qPrintable(QString::number(watcher.size.width())));
    QVERIFY(watcher.textFits);
    // The lines written before the failure stay, and no 外网IP: line is added for the page that
    // never came.
    QCOMPARE(memoLines(), (QStringList { QStringLiteral("请稍候正在分析网络..."), QStringLiteral("LAN 局域网模式."),
                                         QStringLiteral("本机IP:192.0.2.10") }));
    // The program goes on.
    QVERIFY(m_form->isVisible());
}

// A stop is added when the last character's code is above that of the stop, 0x2E. The slash is
// 0x2F and gets one, as do digits, letters and Chinese characters. The closing bracket 0x29, the
// comma 0x2C and the exclamation mark 0x21 lie below and stay as they are, and so does a text that
// already ends in a stop. An empty message stays empty.
void Form1Test::shouldEndErrorTextWithStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");

    QTest::newRow("letter") << "Timeout was reached"
                            << "Timeout was reached.";
    QTest::newRow("already a stop") << "Done."
                                    << "Done.";
    QTest::newRow("chinese") << QStringLiteral("无法连接") << QStringLiteral("无法连接.");
    QTest::newRow("slash is above the stop") << "http://host/"
                                             << "http://host/.";
    QTest::newRow("digit") << "port 80"
                           << "port 80.";
    QTest::newRow("closing bracket is below") << "(refused)"
                                              << "(refused)";
    QTest::newRow("comma is below") << "a,"
                                    << "a,";
    QTest::newRow("exclamation is below") << "No!"
                                          << "No!";
    QTest::newRow("empty") << ""
                           << "";
}

void Form1Test::shouldEndErrorTextWithStop()
{
    QFETCH(QString, message);
    QFETCH(QString, text);

    QCOMPARE(Application::errorBoxText(message), text);
}

void Form1Test::shouldShowMessagesAsPlainText_data()
{
    QTest::addColumn<bool>("startup");
    QTest::newRow("default error box") << false;
    QTest::newRow("start-up error box") << true;
}

void Form1Test::shouldShowMessagesAsPlainText()
{
    QFETCH(bool, startup);

    // Tags and an entity that rich text would swallow or turn into formatting. The last character,
    // >, lies above the stop, so one is added.
    const QString message = QStringLiteral("无法连接网站: <b>host</b> &amp; <a href=\"x\">port</a>");
    ModalWatcher watcher;
    if (startup)
        Application::showStartupError(std::make_exception_ptr(Error(message)));
    else
        Application::showError(message, m_form.get());
    QVERIFY(watcher.seen);
    // Compares what is shown, not what was set: the markup must appear letter for letter.
    QCOMPARE(watcher.shownText, message + u'.');
}

void Form1Test::shouldOpenSiteWithCurrentVersion()
{
    const UrlHandlerLog handler;
    QTest::mouseClick(m_form->Button3, Qt::LeftButton);
    QCOMPARE(handler.calls(1).size(), 1);
    // Changed between the two clicks to prove that the version is read at each click and not once
    // when the window is built.
    m_form->Edit_Ver->setText(QStringLiteral("2.0"));
    QTest::mouseClick(m_form->Button3, Qt::LeftButton);

    // The log keeps both calls in order, so the first can still be compared after the second.
    const QList<UrlHandlerLog::Call> calls = handler.calls(2);
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].url, QUrl(QStringLiteral("http://%1/?qq=Kestrune1.01").arg(m_site.host())));
    QCOMPARE(calls[1].url, QUrl(QStringLiteral("http://%1/?qq=Kestrune2.0").arg(m_site.host())));
    QCOMPARE(calls[0].url.query(), QStringLiteral("qq=Kestrune1.01"));
}

void Form1Test::shouldHandOnlyWebAddressesToTheUrlHandler_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << "http://login.example.net/a" << true;
    QTest::newRow("https") << "https://login.example.net/a" << true;
    QTest::newRow("a local file") << "file:///etc/passwd" << false;
    QTest::newRow("a script") << "javascript:alert(1)" << false;
    QTest::newRow("ftp") << "ftp://login.example.net/" << false;
    QTest::newRow("a scheme in capitals, not normalised") << "FILE:///etc/passwd" << false;
}

void Form1Test::shouldHandOnlyWebAddressesToTheUrlHandler()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);

    // Must be in place before open(), so that no address reaches the desktop's real handler.
    const UrlHandlerLog handler;
    DesktopUrlHandler urlHandler;
    QCOMPARE(urlHandler.open(QUrl(address)), opened);
    const QList<UrlHandlerLog::Call> calls = handler.calls(opened ? 1 : 0);
    // A refused address should cause no call. The 200 ms give a wrong one time to arrive before
    // the log is counted again.
    QTest::qWait(opened ? 0 : 200);
    QCOMPARE(handler.calls(0).size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(calls.first().url, QUrl(address));
}

void Form1Test::shouldCloseOnButton2()
{
    m_form->Memo1->setPlainText(QStringLiteral("text that is not kept"));
    // Closed as the title bar's close box closes it, not merely hidden.
    int closeEvents = 0;
    // Hiding a window sends no close event, so the count tells the two apart; exactly one also
    // rules out closing twice.
    const EventWatcher watcher(m_form.get(), QEvent::Close, [&] { ++closeEvents; });
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QCOMPARE(closeEvents, 1);
    QVERIFY(!m_form->isVisible());
    // Closing the main window is what ends the program (the tests keep theirs going).
    QVERIFY(m_form->testAttribute(Qt::WA_QuitOnClose));
}

void Form1Test::shouldFindStyleByNameInAnyCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("as declared") << "Tablet Light";
    QTest::newRow("lower case") << "tablet light";
    QTest::newRow("upper case") << "TABLET LIGHT";
}

void Form1Test::shouldFindStyleByNameInAnyCase()
{
    QFETCH(QString, name);

    // Cleared first, so that the sheet found below comes from this call and not from an earlier
    // row.
    qApp->setStyleSheet(QString());
    QVERIFY(StyleManager::TrySetStyle(name, false));
    // The sheet begins with the name as declared, whatever case was asked for.
    QVERIFY(qApp->styleSheet().startsWith(QLatin1String("/* Style: Tablet Light */")));
    // Setting a style changes the application's palette as well as its sheet.
    QCOMPARE(QApplication::palette().color(QPalette::Base), QColor(Qt::white));
}

void Form1Test::shouldSayWhenStyleIsNotFound()
{
    qApp->setStyleSheet(QString());
    ModalWatcher watcher;
    // With true as second argument a missing style is announced in a dialog; the answer is false
    // either way.
    QVERIFY(!StyleManager::TrySetStyle(QStringLiteral("Carbon"), true));
    QVERIFY(watcher.seen);
    // Shown without a closing stop, unlike the texts that pass through errorBoxText().
    QCOMPARE(watcher.text, QStringLiteral("Style 'Carbon' not found"));
    QCOMPARE(watcher.title, QStringLiteral("Error"));
    QCOMPARE(watcher.buttons, QStringList { QStringLiteral("&Close") });
    // A failed search leaves the current style sheet as it was.
    QCOMPARE(qApp->styleSheet(), QString());

    // Without the dialog, just the answer.
    ModalWatcher quiet(200);
    QVERIFY(!StyleManager::TrySetStyle(QStringLiteral("Carbon"), false));
    // Lets the event loop turn, so that a dialog opened late would still be noticed.
    QTest::qWait(50);
    QVERIFY(!quiet.seen);
}

void Form1Test::shouldGreyOutWhatIsDisabled()
{
    QVERIFY(StyleManager::TrySetStyle(QStringLiteral("Tablet Light"), false));
    const QPalette palette = QApplication::palette();
    for (const QPalette::ColorRole role : { QPalette::Text, QPalette::WindowText, QPalette::ButtonText }) {
        const QColor active = palette.color(QPalette::Active, role);
        // Lightness runs from 0 to 255. For black active text, at 0, the disabled colour must lie
        // between 61 and 199.
        const QColor disabled = palette.color(QPalette::Disabled, role);
        // Lighter than the text that can be used, and still readable on white.
        QVERIFY2(disabled.lightness() > active.lightness() + 60, qPrintable(disabled.name()));
        QVERIFY2(disabled.lightness() < 200, qPrintable(disabled.name()));
    }
    // What the empty view's menu offers it cannot do, it draws greyed.
    const std::unique_ptr<QMenu> menu(m_form->Memo1->createStandardContextMenu());
    QVERIFY(!menu->actions().constFirst()->isEnabled()); // Undo
    // Compared with the application's palette, since a menu with colours of its own could pass the
    // checks above and still be drawn differently.
    QCOMPARE(menu->palette().color(QPalette::Disabled, QPalette::Text),
             palette.color(QPalette::Disabled, QPalette::Text));
}

void Form1Test::shouldCarryIconInEverySize()
{
    // Completed once the window has been painted.
    const auto sizes = [this] {
        QList<int> widths;
        for (const QSize &size : m_form->windowIcon().availableSizes())
            widths.append(size.width());
        return widths;
    };
    // Order counts too: the widths must come in ascending order, without repeats.
    QTRY_COMPARE(sizes(), (QList<int> { 16, 22, 24, 32, 48, 64, 128, 256 }));
    const QIcon icon = m_form->windowIcon();
    // At 32 px, the design's 256-colour image.
    QCOMPARE(icon.pixmap(32).toImage(), QPixmap(QStringLiteral(":/icons/varnoket-32-256colors.png")).toImage());
}

// Written out in place of a QTest main macro, because the tests need the program's own
// Application, which shows the error boxes and carries their title.
int main(int argc, char *argv[])
{
    Application app(argc, argv);
    app.setTitle(QStringLiteral("Varnoket"));
    // The tests close and destroy their windows over and over. Without this, the last one closed
    // would ask the application to quit and could cut short a later test's event loop.
    app.setQuitOnLastWindowClosed(false);
    Form1Test test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form1.moc"
