// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

// The program's language. Its texts are written in Simplified Chinese, the
// language it was made for; catalogues built into the program give them in
// English and in Traditional Chinese.
class Translation
{
public:
    // The catalogue for a user who reads uiLanguages, best first (as
    // QLocale::uiLanguages() lists them: on Linux LANGUAGE, then LC_ALL,
    // LC_MESSAGES, LANG; on Windows the user's own list of display
    // languages, GetUserPreferredUILanguages()): "en", "zh_TW", or empty
    // for the program's own Chinese. The
    // first language the program has wins; Simplified Chinese and C are
    // its own; Hong Kong's and Macao's Chinese read Traditional characters.
    static QString catalogueFor(const QStringList &uiLanguages);

    // Installs the catalogue for the system's locale in app, if there is one.
    static void install(QCoreApplication &app);

    // The catalogues built in, by name.
    static QStringList catalogues();
};
