// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The floor for start-up: a plain Qt Widgets window with the same controls,
// fonts and texts as the program's, and nothing else. Built a second time with
// WITH_PROGRAM_LIBRARIES: then it also loads the libraries the program is built
// on and does libcurl's global set-up, as the program's start-up does.

#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QPushButton>
#include <QWidget>

#ifdef WITH_PROGRAM_LIBRARIES
#include <curl/curl.h>
#include <netlink/netlink.h>
#include <proxy.h>

// Referenced, so that the linker keeps the libraries the program needs.
void *const programLibraries[] = { reinterpret_cast<void *>(&nl_socket_alloc),
                                   reinterpret_cast<void *>(&px_proxy_factory_new) };
#endif

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
#ifdef WITH_PROGRAM_LIBRARIES
    curl_global_init(CURL_GLOBAL_DEFAULT);
    volatile const void *keep = programLibraries[0];
    (void)keep;
#endif
    QWidget window;
    window.setWindowTitle(QStringLiteral("Varnoket1.01"));
    window.setFixedSize(347, 181);
    QFont font;
    font.setFamilies({ QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                       QStringLiteral("Noto Sans CJK SC") });
    font.setPixelSize(12);
    window.setFont(font);

    QTextEdit memo(&window);
    memo.setGeometry(8, 8, 329, 129);
    font.setPixelSize(16);
    memo.setFont(font);
    QPushButton report(QStringLiteral("判断网络"), &window);
    report.setGeometry(104, 144, 75, 25);
    QPushButton site(QStringLiteral("官方网站"), &window);
    site.setGeometry(184, 144, 75, 25);
    QPushButton quit(QStringLiteral("退出"), &window);
    quit.setGeometry(264, 144, 75, 25);
    QLineEdit version(QStringLiteral("1.01"), &window);
    version.hide();

    window.show();
    return app.exec();
}
