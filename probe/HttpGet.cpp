// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HttpGet.h"

#include "AnswerReading.h"
#include "AnswerText.h"
#include "CurlLibrary.h"
#include "Error.h"
#include "ReportRun.h"
#include "SocketInheritance.h"
#include "TransferError.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct CurlEasyFree
{
    void operator()(CURL *curl) const { CurlLibrary::instance().easy_cleanup(curl); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;

struct CurlMultiFree
{
    void operator()(CURLM *multi) const { CurlLibrary::instance().multi_cleanup(multi); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiFree>;

size_t noteHeader(char *data, size_t size, size_t count, void *userData)
{
    const size_t bytes = size * count;
    return noteHeaderLine(*static_cast<AnswerReading *>(userData), QByteArrayView(data, qsizetype(bytes)))
               ? bytes
               : CURL_WRITEFUNC_ERROR;
}

size_t appendBody(char *data, size_t size, size_t count, void *userData)
{
    const size_t bytes = size * count;
    return noteBodyBytes(*static_cast<AnswerReading *>(userData), QByteArrayView(data, qsizetype(bytes)))
               ? bytes
               : CURL_WRITEFUNC_ERROR;
}

// The socket libcurl asks for, for each address it tries (userData: the
// hop's "an address was tried"): a hop without any had none of its family.
curl_socket_t openForHop(void *userData, curlsocktype purpose, curl_sockaddr *address)
{
    *static_cast<bool *>(userData) = true;
    return SocketInheritance::openUninherited(nullptr, purpose, address);
}

struct CurlUrlFree
{
    void operator()(CURLU *url) const { CurlLibrary::instance().url_cleanup(url); }
};

// A redirect's Location, resolved against the address from as libcurl
// resolves it when it follows one; empty when there is none. The transfer
// ends at a redirect's headers, before libcurl would resolve it itself.
QByteArray resolvedLocation(CURL *curl, const QByteArray &from)
{
    const CurlLibrary &library = CurlLibrary::instance();
    curl_header *location = nullptr;
    if (library.easy_header(curl, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK || !*location->value)
        return {};
    const std::unique_ptr<CURLU, CurlUrlFree> url(library.url());
    // Any scheme is taken here, to be refused by name.
    if (!url || library.url_set(url.get(), CURLUPART_URL, from.constData(), 0) != CURLUE_OK
        || library.url_set(url.get(), CURLUPART_URL, location->value,
                           CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME)
               != CURLUE_OK)
        return {};
    char *resolved = nullptr;
    if (library.url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK)
        return {};
    const QByteArray target(resolved);
    library.free(resolved);
    return target;
}

template<typename Value> void setOption(CURL *curl, CURLoption option, Value value)
{
    if (const CURLcode code = CurlLibrary::instance().easy_setopt(curl, option, value); code != CURLE_OK)
        throw Error(TransferError::sentence(code, false), TransferError::curlDetail("", code));
}

// The multi handle that this thread's transfers run in, made by its first
// and kept for the thread's life: making one costs its tables and its
// wake-up socket pair each time. It keeps nothing of one transfer for the
// next (see HttpGet): no connection and no name.
CURLM *threadMulti()
{
    thread_local CurlMulti multi;
    if (multi)
        return multi.get();
    // The wake-up pair stays open as long as the thread.
    SocketInheritance::keepOpenedFromChildren([] { multi.reset(CurlLibrary::instance().multi_init()); });
    if (!multi)
        throw Error(TransferError::sentence(CURLE_FAILED_INIT, false), TransferError::curlDetail("", CURLE_FAILED_INIT));
    return multi.get();
}

Error multiFailure(CURLMcode code)
{
    return Error(TransferError::sentence(CURLE_FAILED_INIT, false),
                 QString::fromUtf8(CurlLibrary::instance().multi_strerror(code)));
}

long resolveOption(AddressFamily family)
{
    switch (family) {
    case AddressFamily::IPv4:
        return CURL_IPRESOLVE_V4;
    case AddressFamily::IPv6:
        return CURL_IPRESOLVE_V6;
    case AddressFamily::Any:
        break;
    }
    return CURL_IPRESOLVE_WHATEVER;
}

// One GET of a page, hop by hop, as a handle of the thread's multi handle:
// each hop is looked at once it has ended, before the next one is taken.
class PageFetch
{
public:
    PageFetch(const QString &url, const QByteArray &proxy, AddressFamily family, const RedirectPolicy &follow,
              ReportRun &run, CURLM *multi)
        : m_url(url)
        , m_proxy(proxy)
        , m_follow(follow)
        , m_run(run)
        , m_multi(multi)
        , m_curl(CurlLibrary::instance().easy_init())
        , m_address(url.toUtf8())
        , m_first(QUrl::fromEncoded(m_address))
    {
        if (!m_curl) {
            const Error failure(QCoreApplication::translate("Report", "无法初始化网络请求"),
                                TransferError::curlDetail("", CURLE_FAILED_INIT));
            throw Error(QStringLiteral("%1, ClassID: %2").arg(failure.message(), QStringLiteral("{libcurl easy handle}")));
        }
        CURL *const curl = m_curl.get();
        // The same answer that set the Proxy bit of the report; empty forces a direct
        // connection even when the environment names a proxy. It holds for every hop.
        setOption(curl, CURLOPT_PROXY, m_proxy.constData());
        setOption(curl, CURLOPT_IPRESOLVE, resolveOption(family));
        setOption(curl, CURLOPT_OPENSOCKETFUNCTION, openForHop);
        setOption(curl, CURLOPT_OPENSOCKETDATA, &m_addressTried);
        setOption(curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
        setOption(curl, CURLOPT_WRITEFUNCTION, appendBody);
        setOption(curl, CURLOPT_WRITEDATA, &m_transfer);
        setOption(curl, CURLOPT_HEADERFUNCTION, noteHeader);
        setOption(curl, CURLOPT_HEADERDATA, &m_transfer);
        // A proxy's answer to CONNECT is no answer of the site's.
        setOption(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        // The write callback holds the bound, whether the body's length is told
        // or not: its first bytes are read either way.
        // Signals would reach other threads; the threaded resolver keeps the limits without them.
        setOption(curl, CURLOPT_NOSIGNAL, 1L);
        // A name lookup that outlives its bound is left to end on its own, rather
        // than waited for when the handle is cleaned up.
        setOption(curl, CURLOPT_QUICK_EXIT, 1L);
        // Only the web: no file://, ftp:// or anything else, first request or redirect.
        setOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are followed here, hop by hop, so that each can be looked at
        // before it is taken (one to a network's sign-in page is not).
        setOption(curl, CURLOPT_FOLLOWLOCATION, 0L);
        // Each fetch, and each hop of one, finds its way afresh: a connection or
        // a name kept from before could be the last network's.
        setOption(curl, CURLOPT_FORBID_REUSE, 1L);
        setOption(curl, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    }

    ~PageFetch() { leaveMulti(); }

    PageFetch(const PageFetch &) = delete;
    PageFetch &operator=(const PageFetch &) = delete;

    CURL *handle() const { return m_curl.get(); }
    bool hasEnded() const { return m_outcome.answer || m_outcome.failure; }
    bool hasAnswer() const { return m_outcome.answer.has_value(); }
    HttpOutcome takeOutcome() { return std::move(m_outcome); }

    // Sets up the next hop (the first at first) and hands it to the multi handle.
    void startHop()
    {
        using namespace std::chrono;
        // The total bound is the report's: what the proxy lookup and the hops
        // before took is gone from it.
        const HttpLimits &limits = m_run.limits();
        const long timeLeft = std::max(1L, long((limits.total - duration_cast<milliseconds>(m_run.elapsed())).count()));
        setOption(m_curl.get(), CURLOPT_URL, m_address.constData());
        setOption(m_curl.get(), CURLOPT_CONNECTTIMEOUT_MS, std::min(long(limits.connect.count()), timeLeft));
        setOption(m_curl.get(), CURLOPT_TIMEOUT_MS, timeLeft);
        m_transfer = AnswerReading();
        m_transfer.maxBodyBytes = m_run.limits().maxBodyBytes;
        m_addressTried = false;
        m_errorBuffer[0] = '\0';
        if (const CURLMcode code = CurlLibrary::instance().multi_add_handle(m_multi, m_curl.get()); code != CURLM_OK)
            throw multiFailure(code);
        m_inMulti = true;
    }

    // The hop has ended with code: its answer, its failure, or the next hop,
    // which is started. True when the GET has ended.
    bool hopEnded(CURLcode code)
    {
        leaveMulti();
        try {
            return judgeHop(code);
        } catch (const Error &failure) {
            m_outcome.failure = failure;
            return true;
        }
    }

    // Ends the GET without its answer.
    void giveUp(const Error &why)
    {
        leaveMulti();
        m_outcome.failure = why;
    }

private:
    void leaveMulti()
    {
        if (m_inMulti)
            CurlLibrary::instance().multi_remove_handle(m_multi, m_curl.get());
        m_inMulti = false;
    }

    bool judgeHop(CURLcode code)
    {
        const CurlLibrary &library = CurlLibrary::instance();
        library.easy_getinfo(m_curl.get(), CURLINFO_RESPONSE_CODE, &m_answer.status);
        const bool endedOnPurpose = code == CURLE_WRITE_ERROR && (m_transfer.tooLarge || m_transfer.redirectRead);
        if (code != CURLE_OK && !endedOnPurpose) {
            // libcurl 7.88 asked for one family looks the name up for both,
            // and finding none of that family, connects to nothing: no socket
            // is opened. A refused or unreachable address had one.
            m_outcome.nameHasNoAddress =
                code == CURLE_COULDNT_RESOLVE_HOST || (code == CURLE_COULDNT_CONNECT && !m_addressTried);
            long requestBytes = 0;
            library.easy_getinfo(m_curl.get(), CURLINFO_REQUEST_SIZE, &requestBytes);
            throw TransferError::failure(m_url, m_transfer.tooLarge, m_transfer.inHeaders, requestBytes > 0,
                                         m_errorBuffer, code, m_run.limits(), m_run.elapsed(), !m_proxy.isEmpty());
        }
        m_answer.tooLarge = m_transfer.tooLarge;
        if (m_answer.status >= 300 && m_answer.status < 400)
            return judgeRedirect();

        // The proxy refused to fetch the page without a login: its refusal is no
        // answer of the site's, so it is not shown as one.
        if (m_answer.status == 407 && !m_proxy.isEmpty())
            throw Error(
                QCoreApplication::translate("Report", "代理服务器要求登录"),
                QStringLiteral("The proxy asks for a login before it fetches %1 (407 Proxy Authentication Required)")
                    .arg(m_url));
        const char *contentType = nullptr;
        library.easy_getinfo(m_curl.get(), CURLINFO_CONTENT_TYPE, &contentType);
        m_answer.text = decodeBody(m_transfer.body, QByteArray(contentType));
        m_answer.url = QUrl::fromEncoded(m_address);
        m_outcome.answer = m_answer;
        return true;
    }

    // A 3xx: followed (the next hop is started), or the answer, or an error.
    bool judgeRedirect()
    {
        const QUrl to = redirectTarget(resolvedLocation(m_curl.get(), m_address), m_url, m_answer.status);
        if (!m_follow(m_first, to)) {
            m_answer.redirectNotFollowed = to;
            m_outcome.answer = m_answer;
            return true;
        }
        if (m_hops == m_run.limits().maxRedirects)
            throw Error(TransferError::sentence(CURLE_TOO_MANY_REDIRECTS, false),
                        QStringLiteral("Maximum (%1) redirects followed").arg(m_run.limits().maxRedirects));
        ++m_hops;
        m_address = to.toEncoded();
        startHop();
        return false;
    }

    const QString m_url;
    const QByteArray m_proxy;
    const RedirectPolicy &m_follow;
    ReportRun &m_run;
    CURLM *const m_multi;
    const CurlEasy m_curl;
    QByteArray m_address; // of the hop being taken
    const QUrl m_first;
    long m_hops = 0;
    bool m_inMulti = false;
    AnswerReading m_transfer;
    bool m_addressTried = false; // of the hop being taken
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    HttpAnswer m_answer;
    HttpOutcome m_outcome;
};

} // namespace

void prepareHttpGet()
{
    threadMulti();
}

QString HttpGetText(const QString &url, const HttpLimits &limits)
{
    ReportRun run(limits);
    return HttpGetText(url, run);
}

QString HttpGetText(const QString &url, ReportRun &run)
{
    const HttpAnswer answer = HttpGet(url, run, [](const QUrl &, const QUrl &) { return true; });
    if (answer.tooLarge)
        throw answerTooLarge(url, run.limits());
    return answer.text;
}

HttpAnswer HttpGet(const QString &url, ReportRun &run, const RedirectPolicy &follow)
{
    HttpOutcome outcome = std::move(HttpGetOverEach(url, run, follow, { AddressFamily::Any }).front());
    if (outcome.failure)
        throw *outcome.failure;
    return *outcome.answer;
}

std::vector<HttpOutcome> HttpGetOverEach(const QString &url, ReportRun &run, const RedirectPolicy &follow,
                                         const std::vector<AddressFamily> &families, std::chrono::milliseconds grace)
{
    using namespace std::chrono;
    run.throwIfCancelled();
    const QByteArray proxy = run.proxyFor(url).toUtf8();
    const CurlLibrary &library = CurlLibrary::instance();
    CURLM *const multi = threadMulti();
    std::vector<std::unique_ptr<PageFetch>> fetches;
    for (const AddressFamily family : families)
        fetches.push_back(std::make_unique<PageFetch>(url, proxy, family, follow, run, multi));
    // Undone when the fetch ends, so that a late cancel() wakes no later one.
    run.setWaker([&] { library.multi_wakeup(multi); });
    const auto stopWaking = qScopeGuard([&] { run.setWaker({}); });
    for (const auto &fetch : fetches)
        fetch->startHop();

    // Once one has its answer, the others have grace to give theirs.
    std::optional<steady_clock::time_point> graceEnds;
    for (size_t ended = 0; ended < fetches.size();) {
        int running = 0;
        if (const CURLMcode code = library.multi_perform(multi, &running); code != CURLM_OK)
            throw multiFailure(code);
        int queued = 0;
        while (const CURLMsg *message = library.multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            const auto done = std::find_if(fetches.begin(), fetches.end(),
                                           [&](const auto &fetch) { return fetch->handle() == message->easy_handle; });
            // Read before the handle leaves the multi handle, which frees the message.
            const CURLcode result = message->data.result;
            if (done == fetches.end() || !(*done)->hopEnded(result))
                continue;
            ++ended;
            if ((*done)->hasAnswer() && !graceEnds)
                graceEnds = steady_clock::now() + grace;
        }
        if (ended == fetches.size())
            break;
        run.throwIfCancelled();
        long long wait = 1000; // libcurl keeps its own timeouts: it wakes from the poll in time for them
        if (graceEnds) {
            const long long left = duration_cast<milliseconds>(*graceEnds - steady_clock::now()).count();
            if (left <= 0) {
                for (const auto &fetch : fetches) {
                    if (!fetch->hasEnded())
                        fetch->giveUp(TransferError::notInTime(url, grace));
                }
                break;
            }
            wait = std::min(wait, left + 1);
        }
        if (const CURLMcode code = library.multi_poll(multi, nullptr, 0, int(wait), nullptr); code != CURLM_OK)
            throw multiFailure(code);
        run.throwIfCancelled();
    }

    std::vector<HttpOutcome> outcomes;
    for (const auto &fetch : fetches)
        outcomes.push_back(fetch->takeOutcome());
    return outcomes;
}
