// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "OwnFrame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int titleBarHeight = 24;

QToolButton *titleButton(const char *name, QStyle::StandardPixmap icon, const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(parent->style()->standardIcon(icon, nullptr, parent));
    button->setAccessibleName(text);
    button->setToolTip(text);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(titleBarHeight, titleBarHeight - 2);
    return button;
}

} // namespace

OwnFrame::OwnFrame(QWidget *content)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_content(content)
{
    setObjectName(QStringLiteral("OwnFrame"));
    setWindowTitle(content->windowTitle());
    setWindowIcon(content->windowIcon());
    connect(content, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    connect(content, &QWidget::windowIconChanged, this, &QWidget::setWindowIcon);

    TitleBar = new QWidget(this);
    TitleBar->setObjectName(QStringLiteral("TitleBar"));
    TitleBar->setFixedHeight(titleBarHeight);
    TitleBar->setBackgroundRole(QPalette::Midlight);
    TitleBar->setAutoFillBackground(true);
    TitleBar->installEventFilter(this);
    Caption = new QLabel(content->windowTitle(), TitleBar);
    Caption->setObjectName(QStringLiteral("Caption"));
    Caption->setFont(content->font());
    Caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(content, &QWidget::windowTitleChanged, Caption, &QLabel::setText);
    MinimiseButton = titleButton("MinimiseButton", QStyle::SP_TitleBarMinButton, tr("最小化"), TitleBar);
    CloseButton = titleButton("CloseButton", QStyle::SP_TitleBarCloseButton, tr("关闭"), TitleBar);
    connect(MinimiseButton, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(CloseButton, &QToolButton::clicked, this, &QWidget::close);

    auto *bar = new QHBoxLayout(TitleBar);
    bar->setContentsMargins(6, 0, 1, 0);
    bar->setSpacing(0);
    bar->addWidget(Caption, 1);
    bar->addWidget(MinimiseButton);
    bar->addWidget(CloseButton);

    content->setParent(this, Qt::Widget);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(TitleBar);
    layout->addWidget(content);
}

OwnFrame::~OwnFrame()
{
    m_content->hide();
    m_content->setParent(nullptr);
}

bool OwnFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != TitleBar)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The compositor moves the window, as it would by a frame of its own.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && windowHandle())
            windowHandle()->startSystemMove();
        return true;
    case QEvent::MouseButtonDblClick:
        return true; // no maximise
    default:
        return false;
    }
}
