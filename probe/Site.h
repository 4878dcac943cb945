// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The program's web site, as built in (see SITE_HOST in CMakeLists.txt).
QString SiteHost();

// The page whose body is this machine's address as the site sees it.
QString addressReportUrl(const QString &siteHost = SiteHost());

// The home page, told which program and version opened it.
QString siteLinkUrl(const QString &version, const QString &siteHost = SiteHost());
