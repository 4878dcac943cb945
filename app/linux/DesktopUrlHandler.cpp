// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DesktopUrlHandler.h"

#include "ChildProcess.h"
#include "WebAddress.h"

DesktopUrlHandler::DesktopUrlHandler(QObject *parent)
    : QObject(parent)
{ }

bool DesktopUrlHandler::open(const QUrl &url)
{
    if (!WebAddress::isWebAddress(url))
        return false;
    const QByteArray address = url.toEncoded();
    char program[] = "xdg-open";
    char *arguments[] = { program, const_cast<char *>(address.constData()), nullptr };
    ChildProcess::Options options;
    options.ownSession = true;
    options.searchPath = true;
    pid_t pid = -1;
    if (ChildProcess::start(program, arguments, options, pid) != 0)
        return false;
    // The handler may run as long as the browser it starts.
    ChildProcess::reapWhenEnded(pid);
    return true;
}
