// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CurlLibrary.h"

#include "Error.h"

#include <QCoreApplication>

namespace {

template<typename Function> void resolve(QLibrary &library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    if (!function)
        throw Error(QCoreApplication::translate("Report", "无法加载网络库"), library.errorString());
}

} // namespace

const CurlLibrary &CurlLibrary::instance()
{
    // Never destroyed, and libcurl never cleaned up: the program may end from
    // anywhere (a lost X connection calls exit()) while a transfer still runs
    // on the report's thread, and curl_global_cleanup() must not run then.
    static const CurlLibrary *const library = new CurlLibrary;
    return *library;
}

CurlLibrary::CurlLibrary()
    : m_library(QStringLiteral(VARNOKET_CURL_LIBRARY), VARNOKET_CURL_LIBRARY_VERSION)
{
    if (!m_library.load())
        throw Error(QCoreApplication::translate("Report", "无法加载网络库"), m_library.errorString());
    decltype(&curl_global_init) globalInit = nullptr;
    resolve(m_library, "curl_global_init", globalInit);
    resolve(m_library, "curl_easy_init", easy_init);
    resolve(m_library, "curl_easy_cleanup", easy_cleanup);
    resolve(m_library, "curl_easy_setopt", easy_setopt);
    resolve(m_library, "curl_easy_perform", easy_perform);
    resolve(m_library, "curl_easy_getinfo", easy_getinfo);
    resolve(m_library, "curl_easy_strerror", easy_strerror);
    resolve(m_library, "curl_easy_header", easy_header);
    resolve(m_library, "curl_url", url);
    resolve(m_library, "curl_url_cleanup", url_cleanup);
    resolve(m_library, "curl_url_set", url_set);
    resolve(m_library, "curl_url_get", url_get);
    resolve(m_library, "curl_free", free);
    resolve(m_library, "curl_multi_init", multi_init);
    resolve(m_library, "curl_multi_cleanup", multi_cleanup);
    resolve(m_library, "curl_multi_add_handle", multi_add_handle);
    resolve(m_library, "curl_multi_remove_handle", multi_remove_handle);
    resolve(m_library, "curl_multi_perform", multi_perform);
    resolve(m_library, "curl_multi_poll", multi_poll);
    resolve(m_library, "curl_multi_wakeup", multi_wakeup);
    resolve(m_library, "curl_multi_info_read", multi_info_read);
    resolve(m_library, "curl_multi_strerror", multi_strerror);
    if (const CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        throw Error(QCoreApplication::translate("Report", "无法初始化网络库"), QString::fromUtf8(easy_strerror(code)));
}
