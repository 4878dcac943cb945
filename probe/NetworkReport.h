// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HttpGet.h"
#include "Site.h"

#include <QString>

#include <functional>

class LocalAddress;
class ReportRun;
class ReportView;

// The connection question as GetConnectionType answers it, for the page at url.
using ConnectionQuery = std::function<bool(QString &word, const QString &url)>;

// Clears the view and writes the report line by line: the waiting line, then
// either "not connected" or the mode, the local address and the public address
// that the site's address report page gives. An error ends the report where it
// happens, leaving the lines written so far, and travels on to the caller.
// connectionType defaults to GetConnectionType; limits bound the report's waits.
void NetworkReport(ReportView &view, const LocalAddress &localAddress, const QString &siteHost = SiteHost(),
                   const ConnectionQuery &connectionType = ConnectionQuery(), const HttpLimits &limits = HttpLimits());
// The same, with its steps sharing run: its proxy answer, bounds and cancellation.
void NetworkReport(ReportView &view, const LocalAddress &localAddress, const QString &siteHost,
                   const ConnectionQuery &connectionType, ReportRun &run);

// Readies what the reports need and is slow to start, on the thread that will
// run them, ahead of the first: the reader of the proxy settings (libproxy's
// readers loaded for the site's address page), libcurl and the kernel's
// lists. The first report then costs what the next ones do. Never fails:
// what cannot be readied now fails in the report, with its reason.
void prepareReportThread(const QString &siteHost = SiteHost());
