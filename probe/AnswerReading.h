// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

// What is kept of one hop's answer while libcurl hands over its header lines
// and its body: the body's first bytes up to the bound, and whether the
// answer is a redirect, whose transfer ends at its headers.
struct AnswerReading
{
    qsizetype maxBodyBytes = 0;
    QByteArray body; // its first maxBodyBytes at most
    bool tooLarge = false; // the body went past the bound
    bool inHeaders = true; // of the answer being read
    bool atBlockStart = true; // the next header line is a block's first, its status line
    bool redirecting = false; // the answer being read is a 3xx
    bool redirectRead = false; // a 3xx's headers are all in: its transfer ends there
};

// One header line as libcurl hands it over, its line break included. Only
// the first line of a block is its status line (an interim 1xx answer, or a
// proxy's to CONNECT, has a block of its own before the answer's): a header
// that begins with "HTTP/" is a header like any other. False once a
// redirect's headers are all in: its Location decides, whatever its body
// does (a portal's page that never ends must not hold the report).
bool noteHeaderLine(AnswerReading &reading, QByteArrayView line);

// A piece of the body; false once it goes past the bound, when what fits has
// been kept and tooLarge says so. A redirect's body is passed over: what is
// done with it is decided by its Location alone.
bool noteBodyBytes(AnswerReading &reading, QByteArrayView bytes);

// Where a redirect (status) of url sends the client, from its Location as
// libcurl resolved it: an http or https address with a host, without a user
// part (which would make "http://site@elsewhere/" read as the site) or a
// fragment (no request's). Throws Error for any other.
QUrl redirectTarget(QByteArrayView location, const QString &url, long status);
