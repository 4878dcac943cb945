// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Error.h"

#include <QString>

#include <chrono>
#include <curl/curl.h>

struct HttpLimits;

// How a failed fetch is told: a sentence in the window's language for what
// the user should know, then libcurl's own words (or better ones where its
// would mislead) for support.
namespace TransferError {

// What the user reads first when a transfer fails with code.
QString sentence(CURLcode code, bool viaProxy);

// libcurl's account of a failure: its error buffer, else its description of code.
QString curlDetail(const char *detail, CURLcode code);

// The failure of a transfer. tooLarge: its body was over the bound;
// inHeaders: it ended while the answer's headers were read; requestSent:
// the request had gone out, so what came back was an answer.
Error failure(const QString &url, bool tooLarge, bool inHeaders, bool requestSent, const char *detail, CURLcode code,
              const HttpLimits &limits, std::chrono::steady_clock::duration elapsed, bool viaProxy);

// A transfer given up on: another family's had answered, and it did not within grace.
Error notInTime(const QString &url, std::chrono::milliseconds grace);

} // namespace TransferError

// The error of an answer larger than the bound.
Error answerTooLarge(const QString &url, const HttpLimits &limits);

// An error message: the transfer's own detail, else the description of its
// code, else a fixed text with the code in hex; each without trailing blanks,
// control characters and full stops.
QString failureMessage(const QString &detail, const QString &codeDescription, quint32 code);
