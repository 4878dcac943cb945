// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Starts the window as the program does, in the language that the
// environment asks for, and prints what its user reads, as one JSON object:
// the buttons' texts, the names a screen reader reads (the program's own
// title bar included) and its tooltips, the lines of a report that finds no
// network, and the lines and the error box's text of a report whose site
// refuses the connection (SITE_HOST, a closed loopback port), and the line
// the window adds when the network has changed since.
// Usage: language_probe SITE_HOST

#include "Application.h"
#include "Error.h"
#include "ListReportView.h"
#include "LocalAddress.h"
#include "NetworkReport.h"
#include "NetworkWatch.h"
#include "OwnFrame.h"
#include "ReportMemo.h"
#include "Translation.h"
#include "Unit1.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QToolButton>

#include <cstdio>
#include <memory>

namespace {

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->text(QAccessible::Name) : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    Translation::install(app);
    if (argc != 2) {
        std::fputs("usage: language_probe SITE_HOST\n", stderr);
        return 2;
    }
    const QString siteHost = QString::fromLocal8Bit(argv[1]);

    auto form = std::make_unique<TForm1>(siteHost);
    OwnFrame frame(form.get());
    frame.show();
    QJsonObject result;
    result.insert(QStringLiteral("buttons"),
                  QJsonArray { form->Button1->text(), form->Button2->text(), form->Button3->text() });
    QJsonArray names;
    const QList<QWidget *> read = { form->Button1, form->Memo1, form->Button2, form->Button3, frame.MinimiseButton,
                                    frame.CloseButton };
    for (QWidget *widget : read)
        names.append(accessibleName(widget));
    result.insert(QStringLiteral("accessibleNames"), names);
    result.insert(QStringLiteral("toolTips"), QJsonArray { frame.MinimiseButton->toolTip(), frame.CloseButton->toolTip() });

    const LocalAddress localAddress;
    ListReportView notConnected;
    NetworkReport(notConnected, localAddress, siteHost, [](QString &, const QString &) { return false; });
    result.insert(QStringLiteral("notConnected"), QJsonArray::fromStringList(notConnected.lines));
    ListReportView lan;
    try {
        NetworkReport(lan, localAddress, siteHost, [](QString &word, const QString &) {
            word = QStringLiteral("LAN");
            return true;
        });
    } catch (const Error &error) {
        result.insert(QStringLiteral("errorBox"), Application::errorBoxText(error.message()));
    }
    result.insert(QStringLiteral("lan"), QJsonArray::fromStringList(lan.lines));
    Q_EMIT form->Watch->changed();
    result.insert(QStringLiteral("changed"), form->Memo1->toPlainText().split(u'\n').last());
    std::fputs(QJsonDocument(result).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
    return 0;
}
