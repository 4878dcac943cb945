// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

namespace {

const QString catalogueFolder = QStringLiteral(":/i18n");

} // namespace

QString Translation::catalogueFor(const QStringList &uiLanguages)
{
    for (const QString &name : uiLanguages) {
        // "C" and "POSIX" name no language: the program's own.
        if (name.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("POSIX"), Qt::CaseInsensitive) == 0)
            return QString();
        const QLocale locale(name);
        switch (locale.language()) {
        case QLocale::Chinese: {
            const bool traditional = locale.script() == QLocale::TraditionalHanScript
                                     || (locale.script() == QLocale::AnyScript
                                         && (locale.territory() == QLocale::Taiwan
                                             || locale.territory() == QLocale::HongKong
                                             || locale.territory() == QLocale::Macao));
            return traditional ? QStringLiteral("zh_TW") : QString();
        }
        case QLocale::English:
            return QStringLiteral("en");
        default:
            break; // a language without a catalogue: the next one the user reads
        }
    }
    return QString();
}

void Translation::install(QCoreApplication &app)
{
    const QString catalogue = catalogueFor(QLocale::system().uiLanguages());
    if (catalogue.isEmpty())
        return;
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("varnoket_") + catalogue, catalogueFolder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

QStringList Translation::catalogues()
{
    // Not by a name filter: that is a regular expression, and loads PCRE2.
    QStringList names;
    for (const QString &file : QDir(catalogueFolder).entryList(QDir::Files)) {
        if (file.startsWith(QLatin1String("varnoket_")) && file.endsWith(QLatin1String(".qm")))
            names.append(file.mid(9).chopped(3));
    }
    return names;
}
