// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>
#include <QIcon>

#include <exception>

// The application object: its title, and the default error handler that shows
// an error leaving an event handler and lets the program go on.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    // Runs an event handler; an error that leaves it goes to the default error box.
    template<typename Handler> static void dispatch(Handler handler)
    {
        try {
            handler();
        } catch (...) {
            showException(std::current_exception());
        }
    }

    // The default error box: modal, the application title as caption, error icon, OK.
    static void showException(std::exception_ptr error);
    // Over window, or over the active window when none is given.
    static void showError(const QString &message, QWidget *window = nullptr);
    // An error that ends start-up, in a box captioned "Application Error".
    static void showStartupError(std::exception_ptr error);

    // The box's text: the message, with "." added when it ends in a character above ".".
    static QString errorBoxText(const QString &message);

    static Application *instance() { return qobject_cast<Application *>(QCoreApplication::instance()); }

    // The program's icon in every size it ships.
    static QIcon programIcon();

private:
    static QString messageOf(std::exception_ptr error);
    static void addIconImage(QIcon &icon, const QString &file);

    QString m_title;
};
