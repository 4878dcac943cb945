// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Terminal.h"

#include "SystemMessage.h"

#include <QByteArray>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <windows.h>

namespace {

// The exit statuses of the console's endings, as the signals give them on
// Linux: Ctrl-C and Ctrl-Break as SIGINT, closing the console as SIGHUP.
constexpr int interruptStatus = 128 + 2;
constexpr int hangUpStatus = 128 + 1;

std::atomic<Terminal *> catching { nullptr };

BOOL WINAPI onConsoleEnding(DWORD event)
{
    int status = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        status = interruptStatus;
        break;
    case CTRL_CLOSE_EVENT:
        status = hangUpStatus;
        break;
    default:
        return FALSE;
    }
    Terminal *const terminal = catching.load();
    if (!terminal)
        return FALSE;
    // This runs on a thread of the console's: the command ends in its loop.
    QMetaObject::invokeMethod(terminal, "endRequested", Qt::QueuedConnection, Q_ARG(int, status));
    // Windows ends the process once this returns from a close: the command
    // is given the moments it needs to end on its own (it exits meanwhile).
    if (event == CTRL_CLOSE_EVENT)
        Sleep(4000);
    return TRUE;
}

// Where a stream goes: the handle the program was given (a pipe, a file, a
// console), or else the console of the program that started it. A program
// of the window subsystem started from cmd.exe or PowerShell is given no
// handles, and writes to that console once it has attached to it.
HANDLE streamHandle(Terminal::Stream stream)
{
    static std::once_flag attached;
    static HANDLE console = INVALID_HANDLE_VALUE;
    const DWORD which = stream == Terminal::Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    const HANDLE given = GetStdHandle(which);
    if (given && given != INVALID_HANDLE_VALUE && GetFileType(given) != FILE_TYPE_UNKNOWN)
        return given;
    std::call_once(attached, [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
            return;
        // ERROR_ACCESS_DENIED: attached already.
        console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    });
    return console;
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

} // namespace

struct Terminal::Catcher
{
    ~Catcher()
    {
        SetConsoleCtrlHandler(onConsoleEnding, FALSE);
        catching = nullptr;
    }
};

Terminal::Terminal(QObject *parent)
    : QObject(parent)
{ }

Terminal::~Terminal() = default;

Terminal::Written Terminal::write(Stream stream, const QString &text, QString *why)
{
    const HANDLE handle = streamHandle(stream);
    if (handle == INVALID_HANDLE_VALUE) {
        if (why)
            *why = systemMessage(ERROR_INVALID_HANDLE);
        return Written::Failed;
    }
    // A console takes the text as it is; a pipe or a file gets UTF-8, as on Linux.
    if (isConsole(handle)) {
        const std::wstring wide = text.toStdWString();
        for (size_t written = 0; written < wide.size();) {
            DWORD step = 0;
            const DWORD chunk = DWORD(std::min<size_t>(wide.size() - written, 8192));
            if (!WriteConsoleW(handle, wide.data() + written, chunk, &step, nullptr) || step == 0) {
                if (why)
                    *why = systemMessage(GetLastError());
                return Written::Failed;
            }
            written += step;
        }
        return Written::All;
    }
    const QByteArray bytes = text.toUtf8();
    for (qsizetype written = 0; written < bytes.size();) {
        DWORD step = 0;
        if (!WriteFile(handle, bytes.constData() + written, DWORD(bytes.size() - written), &step, nullptr)) {
            const DWORD code = GetLastError();
            // The reader has closed its end of the pipe.
            if (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE)
                return Written::ReaderGone;
            if (why)
                *why = systemMessage(code);
            return Written::Failed;
        }
        written += step;
    }
    return Written::All;
}

bool Terminal::outputIsTerminal()
{
    return isConsole(streamHandle(Stream::Output));
}

void Terminal::catchEndings()
{
    if (m_catcher)
        return;
    m_catcher = std::make_unique<Catcher>();
    catching = this;
    SetConsoleCtrlHandler(onConsoleEnding, TRUE);
}

void Terminal::endAsRequested(int status)
{
    // Ended by Ctrl-C, a console program ends with this status: what its
    // console's own handler would have given it.
    if (status == interruptStatus)
        ExitProcess(STATUS_CONTROL_C_EXIT);
}

void Terminal::followReader()
{
    // Windows tells a pipe's writer nothing of its reader until a write
    // fails: a reader that has gone is noticed at the next report.
}
