// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Unit1.h"

#include "Application.h"
#include "DesktopUrlHandler.h"
#include "LocalAddress.h"
#include "NetworkReport.h"
#include "NetworkWatch.h"
#include "ReportJob.h"
#include "ReportMemo.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace {

// The window's typeface: Song style, as designed; the CJK faces Debian ships stand in.
QFont songFont(int pixelSize)
{
    QFont font;
    font.setFamilies({ QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                       QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei") });
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

// MSWindowsFixedSizeDialogHint: a thin border that offers no resizing on
// Windows; other systems ignore it.
TForm1::TForm1(const QString &siteHost, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
    , m_siteHost(siteHost)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Varnoket"));
    setFixedSize(347, 181);
    setFont(songFont(12));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Button1 = addButton("Button1", tr("判断网络"), { 104, 144, 75, 25 }, &TForm1::Button1Click);

    Memo1 = new ReportMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 8, 329, 129);
    Memo1->setFont(songFont(16));
    Memo1->setAccessibleName(tr("网络报告"));

    Button2 = addButton("Button2", tr("退出"), { 264, 144, 75, 25 }, &TForm1::Button2Click);
    Button3 = addButton("Button3", tr("官方网站"), { 184, 144, 75, 25 }, &TForm1::Button3Click);

    Edit_Ver = new QLineEdit(QStringLiteral(VARNOKET_VERSION_TEXT), this);
    Edit_Ver->setObjectName(QStringLiteral("Edit_Ver"));
    Edit_Ver->setGeometry(16, 144, 121, 20);
    Edit_Ver->setAccessibleName(Edit_Ver->text());
    Edit_Ver->hide();

    m_urlHandler = new DesktopUrlHandler(this);

    IdIPWatch1 = new LocalAddress(this);
    IdIPWatch1->setObjectName(QStringLiteral("IdIPWatch1"));

    // The report's lines and its error reach the window as they are known;
    // 判断网络 waits until the report has ended.
    Report = new ReportJob(*IdIPWatch1, m_siteHost, this);
    Report->setObjectName(QStringLiteral("Report"));
    connect(Report, &ReportJob::cleared, Memo1, &ReportMemo::clearReport);
    // Behind a sign-in page, 官方网站 opens that page until a report finds none.
    connect(Report, &ReportJob::cleared, this, [this] { m_loginPage.clear(); });
    connect(Report, &ReportJob::signInRequired, this, [this](const QUrl &loginPage) { m_loginPage = loginPage; });
    connect(Report, &ReportJob::lineAdded, Memo1, &ReportMemo::addLine);
    connect(Report, &ReportJob::failed, this,
            [this](const QString &message) { Application::showError(message, this); });
    connect(Report, &ReportJob::finished, Button1, [this] { Button1->setEnabled(true); });

    // Once the report has ended, a change of the network that makes it untrue
    // adds a line that says so, once; a new press clears it with the report.
    // Nothing is watched before the first report.
    Watch = new NetworkWatch(this);
    Watch->setObjectName(QStringLiteral("Watch"));
    connect(Report, &ReportJob::cleared, Watch, [this] {
        Watch->stop();
        m_facts = ReportFacts();
    });
    connect(Report, &ReportJob::factsChanged, this, [this](const ReportFacts &facts) { m_facts = facts; });
    connect(Report, &ReportJob::finished, Watch, [this] {
        if (!m_closing && m_facts.network)
            Watch->start(m_facts);
    });
    connect(Watch, &NetworkWatch::changed, Memo1, [this] { Memo1->addLine(tr("网络已变化,请重新判断.")); });

    setTabOrder(Button1, Memo1);
    setTabOrder(Memo1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Edit_Ver);
    Button1->setFocus();

    centreOnScreen();
    FormCreate(this);
}

TForm1::~TForm1()
{
    // Stops a running report before the component it reads from goes.
    delete Report;
}

QPushButton *TForm1::addButton(const char *name, const QString &text, const QRect &geometry,
                               void (TForm1::*handler)(QObject *))
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setAccessibleName(text);
    connect(button, &QPushButton::clicked, this,
            [this, button, handler] { Application::dispatch([&] { (this->*handler)(button); }); });
    return button;
}

// Centres the window with its frame. Before the window manager has framed the
// window, the frame is the client area alone; moveEvent() centres it again,
// once, when the frame is known.
void TForm1::centreOnScreen()
{
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The program ends at once: a report still waiting is abandoned, not awaited.
    Report->cancel();
    m_closing = true;
    Watch->stop();
    QWidget::closeEvent(event);
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (!m_frameCentred && frameGeometry() != geometry()) {
        m_frameCentred = true;
        centreOnScreen();
    }
}

void TForm1::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Taskbars and switchers want the icon in every size, the first frame does
    // not: the sizes are decoded once the window is on screen.
    if (!m_iconComplete) {
        m_iconComplete = true;
        QMetaObject::invokeMethod(
            this, [this] { setWindowIcon(Application::programIcon()); }, Qt::QueuedConnection);
    }
}

void TForm1::FormCreate(QObject *)
{
    setWindowTitle(windowTitle() + Edit_Ver->text());
}

void TForm1::Button1Click(QObject *)
{
    if (Report->isRunning())
        return;
    Button1->setEnabled(false);
    Report->start();
}

void TForm1::Button2Click(QObject *)
{
    // The window, or the frame of the program's own it sits in.
    window()->close();
}

void TForm1::Button3Click(QObject *)
{
    // Handed to the desktop's URL handler, never to a shell; a failure is not
    // reported. Behind a sign-in page, that page (an http or https one only).
    if (m_loginPage.isEmpty() || !m_urlHandler->open(m_loginPage))
        m_urlHandler->open(QUrl(siteLinkUrl(Edit_Ver->text(), m_siteHost)));
}
