// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SystemProxy.h"

#include "Error.h"
#include "InternetOptions.h"
#include "ReportRun.h"
#include "SystemMessage.h"
#include "WinHandle.h"

#include <QCoreApplication>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// One lookup, shared by the worker that does it and the report that waits
// for it: a report that gives up (cancelled, out of time) leaves the worker
// to end on its own, and the worker's answer to nobody.
struct Lookup
{
    QString url;
    std::chrono::steady_clock::time_point deadline;
    std::mutex mutex;
    std::condition_variable done;
    std::optional<QString> answer;
    std::exception_ptr failure;
};

Error readFailure(const QString &detail)
{
    return Error(QCoreApplication::translate("Report", "无法读取代理设置"), detail);
}

Error timeout(const QString &url, std::chrono::milliseconds bound)
{
    return Error(QCoreApplication::translate("Report", "没有在限定的时间内读出代理设置"),
                 QStringLiteral("Internet Options gave no proxy for %1 within %2 ms").arg(url).arg(bound.count()),
                 Error::Kind::ProxyTimeout);
}

QString text(const wchar_t *value)
{
    return value ? QString::fromWCharArray(value) : QString();
}

// The PAC file's answer, or WPAD's: true with proxy set (empty for a direct
// connection) when there is one; false when there is no script to ask, so
// that the manual settings hold, as they do for WinINet.
bool automaticProxy(const QString &url, const QString &configUrl, bool autoDetect, std::chrono::milliseconds bound,
                    QString &proxy)
{
    const WinHttpHandle session(
        WinHttpOpen(L"Varnoket", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        throw readFailure(QStringLiteral("WinHttpOpen: %1").arg(systemMessage(GetLastError(), L"winhttp.dll")));
    // The script's download keeps to the report's bound by WinHTTP's own
    // timeouts; its run has none, which the worker's abandonment covers.
    const int milliseconds = int(bound.count());
    WinHttpSetTimeouts(session.get(), milliseconds, milliseconds, milliseconds, milliseconds);

    const std::wstring configUrlText = configUrl.toStdWString();
    WINHTTP_AUTOPROXY_OPTIONS options {};
    if (!configUrl.isEmpty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = configUrlText.c_str();
    }
    if (autoDetect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;

    WINHTTP_PROXY_INFO info {};
    const std::wstring urlText = url.toStdWString();
    if (!WinHttpGetProxyForUrl(session.get(), urlText.c_str(), &options, &info)) {
        const DWORD code = GetLastError();
        if (code == ERROR_WINHTTP_TIMEOUT)
            throw timeout(url, bound);
        // No WPAD server, a PAC file that cannot be had or whose script
        // fails: Internet Options then go by their manual settings.
        return false;
    }
    const GlobalText proxies(info.lpszProxy);
    const GlobalText bypass(info.lpszProxyBypass);
    proxy = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY
                ? InternetOptions::proxyFor(text(proxies.get()), QUrl(url).scheme().toLower())
                : QString();
    return true;
}

// The proxy for url by the user's Internet Options, in libcurl's syntax;
// empty for a direct connection. Blocks as long as WinHTTP does.
QString lookUp(const QString &url, std::chrono::milliseconds bound)
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings {};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&settings)) {
        // A user who has never set anything has no settings: a direct connection.
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return QString();
        throw readFailure(
            QStringLiteral("WinHttpGetIEProxyConfigForCurrentUser: %1").arg(systemMessage(code, L"winhttp.dll")));
    }
    const GlobalText configUrl(settings.lpszAutoConfigUrl);
    const GlobalText manualProxy(settings.lpszProxy);
    const GlobalText bypassList(settings.lpszProxyBypass);

    if (settings.fAutoDetect || configUrl) {
        QString proxy;
        if (automaticProxy(url, text(configUrl.get()), settings.fAutoDetect, bound, proxy))
            return proxy;
    }
    if (!manualProxy || InternetOptions::bypasses(text(bypassList.get()), QUrl(url).host()))
        return QString();
    return InternetOptions::proxyFor(text(manualProxy.get()), QUrl(url).scheme().toLower());
}

// The lookup asked last, whose answer the report reads next.
std::mutex pendingMutex;
std::shared_ptr<Lookup> pending;

} // namespace

QString SystemProxy::forUrl(const QString &url, const ReportRun &run)
{
    ask(url, run);
    return answer(url, run);
}

void SystemProxy::ask(const QString &url, const ReportRun &run)
{
    if (url.contains(u'\n'))
        throw Error(QCoreApplication::translate("Report", "网址格式错误"),
                    QStringLiteral("A line break in %1").arg(url));
    auto lookup = std::make_shared<Lookup>();
    lookup->url = url;
    const std::chrono::milliseconds bound = run.limits().proxyLookup;
    lookup->deadline = std::chrono::steady_clock::now() + bound;
    // On a thread of its own: a PAC script may run without end, and WinHTTP
    // cannot be asked to stop it.
    const auto work = [lookup, bound] {
        std::optional<QString> answer;
        std::exception_ptr failure;
        try {
            answer = lookUp(lookup->url, bound);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(lookup->mutex);
        lookup->answer = answer;
        lookup->failure = failure;
        lookup->done.notify_all();
    };
    try {
        std::thread(work).detach();
    } catch (const std::system_error &failure) {
        throw readFailure(QStringLiteral("No thread for the lookup: %1").arg(QString::fromLocal8Bit(failure.what())));
    }
    const std::lock_guard lock(pendingMutex);
    pending = std::move(lookup);
}

QString SystemProxy::answer(const QString &url, const ReportRun &run)
{
    std::shared_ptr<Lookup> lookup;
    {
        const std::lock_guard lock(pendingMutex);
        if (pending && pending->url == url)
            lookup = std::exchange(pending, nullptr);
    }
    if (!lookup)
        return forUrl(url, run);

    std::unique_lock lock(lookup->mutex);
    // Short steps, so that a cancelled report is not held.
    while (!lookup->answer && !lookup->failure) {
        run.throwIfCancelled();
        if (std::chrono::steady_clock::now() >= lookup->deadline)
            throw timeout(url, run.limits().proxyLookup);
        lookup->done.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (lookup->failure)
        std::rethrow_exception(lookup->failure);
    return *lookup->answer;
}

void SystemProxy::abandon(const ReportRun &)
{
    // Each lookup runs on a thread of its own, so none waits behind one that
    // nobody reads: it is dropped, and ends on its own.
    const std::lock_guard lock(pendingMutex);
    pending.reset();
}

void SystemProxy::prepare(const QString &)
{
    // WinHTTP is loaded with the program; there is nothing to start ahead.
}

void SystemProxy::stopHelper()
{
    // A lookup still running is left to end on its own: nobody reads it.
    const std::lock_guard lock(pendingMutex);
    pending.reset();
}
