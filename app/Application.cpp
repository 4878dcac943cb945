// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Application.h"

#include "Error.h"
#include "ErrorBox.h"

#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QMessageBox>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // Identifies the program to the desktop (Wayland's app id, the entry's icon).
    setDesktopFileName(QStringLiteral("net.varnoket.Varnoket"));
    setApplicationVersion(QStringLiteral(VARNOKET_VERSION_TEXT));
    // The design's own window icon; the window adds the other sizes once it is
    // on screen (TForm1::paintEvent).
    QIcon icon;
    addIconImage(icon, QStringLiteral(":/icons/varnoket-32-256colors.png"));
    setWindowIcon(icon);
}

void Application::addIconImage(QIcon &icon, const QString &file)
{
    // Read as PNG, named: a reader left to find the format asks every image
    // plugin first, which loads them all (JPEG, GIF, ICO) into the window.
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    if (const QImage image = reader.read(); !image.isNull())
        icon.addPixmap(QPixmap::fromImage(image));
}

QIcon Application::programIcon()
{
    // Every size the desktop may ask for (taskbars, switchers, twice the
    // density); at 32 px the design's own 256-colour image.
    QIcon icon;
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        addIconImage(icon, size == 32 ? QStringLiteral(":/icons/varnoket-32-256colors.png")
                                      : QStringLiteral(":/icons/varnoket-%1.png").arg(size));
    }
    return icon;
}

void Application::setTitle(const QString &title)
{
    // Not the display name: Qt would append that to every window title.
    m_title = title;
    setApplicationName(title);
}

QString Application::errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

QString Application::messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return tr("Unknown error");
    }
}

void Application::showException(std::exception_ptr error)
{
    showError(messageOf(error));
}

void Application::showError(const QString &message, QWidget *window)
{
    ErrorBox box(instance() ? instance()->title() : QString(), errorBoxText(message), window ? window : activeWindow());
    box.exec();
}

void Application::showStartupError(std::exception_ptr error)
{
    QMessageBox box(QMessageBox::Critical, tr("Application Error"), errorBoxText(messageOf(error)),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
