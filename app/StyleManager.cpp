// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StyleManager.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QStyleFactory>

namespace {

struct EmbeddedStyle
{
    QString name;
    QString sheet;
};

// The name a sheet declares in its first line, "/* Style: NAME */"; empty
// when it declares none. Read by hand: a regular expression would load PCRE
// into the idle window for this one line.
QString declaredName(const QString &sheet)
{
    const QStringView firstLine = QStringView(sheet).left(sheet.indexOf(u'\n'));
    if (!firstLine.startsWith(QLatin1String("/*")))
        return QString();
    QStringView comment = firstLine.sliced(2).trimmed();
    if (!comment.startsWith(QLatin1String("Style:")) || !comment.endsWith(QLatin1String("*/")))
        return QString();
    return comment.sliced(6).chopped(2).trimmed().toString();
}

QList<EmbeddedStyle> embeddedStyles()
{
    QList<EmbeddedStyle> styles;
    // Not a name filter: that too would be a regular expression.
    QDirIterator it(QStringLiteral(":/styles"), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String(".qss")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QString sheet = QString::fromUtf8(file.readAll());
        if (const QString name = declaredName(sheet); !name.isEmpty())
            styles.append({ name, sheet });
    }
    return styles;
}

// A light palette of our own, so that a dark desktop theme does not leak in
// under a sheet drawn for light colours.
QPalette lightPalette()
{
    QPalette palette(QColor(0xef, 0xf1, 0xf4), QColor(0xf6, 0xf7, 0xf9));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, QColor(0x1d, 0x26, 0x30));
    palette.setColor(QPalette::WindowText, QColor(0x1d, 0x26, 0x30));
    palette.setColor(QPalette::ButtonText, QColor(0x1d, 0x26, 0x30));
    palette.setColor(QPalette::Highlight, QColor(0x2b, 0x7b, 0xc4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // What cannot be used now (Undo on an empty view, say) must look it.
    for (const QPalette::ColorRole role : { QPalette::Text, QPalette::WindowText, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, QColor(0x8c, 0x95, 0x9f));
    return palette;
}

} // namespace

bool StyleManager::TrySetStyle(const QString &name, bool showErrorDialog)
{
    for (const EmbeddedStyle &style : embeddedStyles()) {
        if (style.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(lightPalette());
        qApp->setStyleSheet(style.sheet);
        return true;
    }

    if (showErrorDialog) {
        QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("StyleManager", "Error"),
                        QCoreApplication::translate("StyleManager", "Style '%1' not found").arg(name));
        box.addButton(QCoreApplication::translate("StyleManager", "&Close"), QMessageBox::RejectRole);
        box.exec();
    }
    return false;
}
