// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CurlGlobal.h"

#include "Error.h"

#include <curl/curl.h>

// Pairs libcurl's global set-up with its clean-up; when the constructor throws, no object exists
// and the destructor's clean-up does not run.
CurlGlobal::CurlGlobal()
{
    const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK)
        throw Error(QStringLiteral("无法初始化网络库"), QString::fromUtf8(curl_easy_strerror(code)));
}

CurlGlobal::~CurlGlobal()
{
    curl_global_cleanup();
}
