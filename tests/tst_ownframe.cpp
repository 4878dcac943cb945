// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Application.h"
#include "ModalWatcher.h"
#include "OwnFrame.h"
#include "Unit1.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <memory>

// The window in a frame of the program's own, on a real Wayland compositor
// that draws no frames and has no XWayland (weston, headless): no maximise
// anywhere on the title bar, the error box modal over it, and it closes.
class OwnFrameTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void shouldFrameTheWindowWithoutMaximise();
    void shouldStayUnmaximisedWhereverTheTitleBarIsPressed();
    void shouldShowTheErrorBoxModalOverTheFrame();
    void shouldCloseFromEitherCloseButton_data();
    void shouldCloseFromEitherCloseButton();

private:
    bool isMaximised() const { return m_frame->windowHandle()->windowStates() & Qt::WindowMaximized; }

    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<OwnFrame> m_frame;
};

void OwnFrameTest::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
}

void OwnFrameTest::init()
{
    m_form = std::make_unique<TForm1>(QStringLiteral("127.0.0.1:9"));
    m_frame = std::make_unique<OwnFrame>(m_form.get());
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
}

void OwnFrameTest::cleanup()
{
    m_frame.reset();
    m_form.reset();
}

void OwnFrameTest::shouldFrameTheWindowWithoutMaximise()
{
    // Qt draws no frame of its own around it: that one would offer to maximise.
    QCOMPARE(m_frame->windowHandle()->frameMargins(), QMargins());
    QCOMPARE(m_frame->windowTitle(), QStringLiteral("Varnoket1.01"));
    QCOMPARE(m_frame->Caption->text(), QStringLiteral("Varnoket1.01"));
    QCOMPARE(m_form->size(), QSize(347, 181));
    QCOMPARE(m_frame->width(), 347);
    QCOMPARE(m_frame->minimumSize(), m_frame->maximumSize());
    QCOMPARE(m_frame->TitleBar->findChildren<QToolButton *>(),
             (QList<QToolButton *> { m_frame->MinimiseButton, m_frame->CloseButton }));
}

void OwnFrameTest::shouldStayUnmaximisedWhereverTheTitleBarIsPressed()
{
    QWidget *bar = m_frame->TitleBar;
    const int y = bar->height() / 2;
    for (int x = 2; x < m_frame->MinimiseButton->x(); x += 12) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, y));
        QVERIFY2(!isMaximised(), qPrintable(QString::number(x)));
    }
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 3, y));
    QTest::mouseDClick(m_frame->Caption, Qt::LeftButton, {}, QPoint(5, y));
    QTest::qWait(200); // what the compositor answers, it has answered
    QVERIFY(!isMaximised());
    QVERIFY(m_frame->isVisible());
    QCOMPARE(m_form->size(), QSize(347, 181));

    // Minimised and back, the same size.
    QTest::mouseClick(m_frame->MinimiseButton, Qt::LeftButton);
    QTest::qWait(200);
    m_frame->showNormal();
    QVERIFY(!isMaximised());
    QCOMPARE(m_form->size(), QSize(347, 181));
}

void OwnFrameTest::shouldShowTheErrorBoxModalOverTheFrame()
{
    ModalWatcher watcher;
    QTest::mouseClick(m_form->Button1, Qt::LeftButton); // the site at 127.0.0.1:9 refuses
    QVERIFY(QTest::qWaitFor([&] { return watcher.seen; }, 20'000));
    QVERIFY(watcher.applicationModal);
    QCOMPARE(watcher.over, m_frame.get());
}

void OwnFrameTest::shouldCloseFromEitherCloseButton_data()
{
    QTest::addColumn<bool>("frameButton");
    QTest::newRow("the title bar's close button") << true;
    QTest::newRow("退出") << false;
}

void OwnFrameTest::shouldCloseFromEitherCloseButton()
{
    QFETCH(bool, frameButton);

    QTest::mouseClick(frameButton ? static_cast<QWidget *>(m_frame->CloseButton) : m_form->Button2, Qt::LeftButton);
    QVERIFY(!m_frame->isVisible());
}

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    app.setTitle(QStringLiteral("Varnoket"));
    app.setQuitOnLastWindowClosed(false);
    OwnFrameTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ownframe.moc"
