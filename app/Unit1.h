// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ReportFacts.h"
#include "Site.h"

#include <QUrl>
#include <QWidget>

class DesktopUrlHandler;
class LocalAddress;
class NetworkWatch;
class QLineEdit;
class QPushButton;
class ReportJob;
class ReportMemo;

// The main window: the report view, three buttons and the hidden version field.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(const QString &siteHost = SiteHost(), QWidget *parent = nullptr);
    ~TForm1() override;

    QPushButton *Button1; // 判断网络: the network report
    ReportMemo *Memo1;
    QPushButton *Button2; // 退出
    QPushButton *Button3; // 官方网站
    QLineEdit *Edit_Ver; // never shown: the version text
    LocalAddress *IdIPWatch1;
    ReportJob *Report; // runs Button1's report beside the window
    NetworkWatch *Watch; // once a report has ended: whether the network still is as it says

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void FormCreate(QObject *sender);
    void Button1Click(QObject *sender);
    void Button2Click(QObject *sender);
    void Button3Click(QObject *sender);

    QPushButton *addButton(const char *name, const QString &text, const QRect &geometry,
                           void (TForm1::*handler)(QObject *));
    void centreOnScreen();

    QString m_siteHost;
    QUrl m_loginPage; // the network's sign-in page, as the last report found it
    ReportFacts m_facts; // what the last report found
    bool m_closing = false;
    DesktopUrlHandler *m_urlHandler;
    bool m_frameCentred = false;
    bool m_iconComplete = false;
};
