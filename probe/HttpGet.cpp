// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HttpGet.h"

#include "CurlLibrary.h"
#include "Error.h"
#include "ReportRun.h"
#include "UniqueHandle.h"

#include <QCoreApplication>
#include <QByteArrayList>
#include <QScopeGuard>
#include <QStringDecoder>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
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

QString trimmedMessage(QString text)
{
    while (!text.isEmpty()) {
        const QChar last = text.back();
        if (last.unicode() > ' ' && last != u'.' && last.category() != QChar::Other_Control)
            break;
        text.chop(1);
    }
    return text;
}

// libcurl's own account of a failure, by the three tries of failureMessage().
QString curlDetail(const char *detail, CURLcode code)
{
    return failureMessage(QString::fromUtf8(detail), QString::fromUtf8(CurlLibrary::instance().easy_strerror(code)),
                          quint32(code));
}

struct Transfer
{
    QByteArray body;
    qsizetype maxBodyBytes = 0;
    bool tooLarge = false;
    bool inHeaders = true; // of the answer being read
    bool redirecting = false; // the answer being read is a 3xx
};

size_t noteHeader(char *data, size_t size, size_t count, void *userData)
{
    auto *transfer = static_cast<Transfer *>(userData);
    const QByteArrayView line(data, qsizetype(size * count));
    if (line.startsWith("HTTP/")) {
        transfer->inHeaders = true;
        const qsizetype space = line.indexOf(' ');
        transfer->redirecting = space > 0 && line.size() > space + 1 && line[space + 1] == '3';
    } else if (line == "\r\n" || line == "\n") {
        transfer->inHeaders = false;
    }
    return size * count;
}

// A bound as people say it: "30 s", "500 ms".
QString spoken(std::chrono::milliseconds bound)
{
    if (bound.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(bound.count() / 1000);
    return QStringLiteral("%1 ms").arg(bound.count());
}

// What the user reads first when a transfer fails, in the window's language.
QString failureSentence(CURLcode code, bool viaProxy)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QCoreApplication::translate("Report", "无法解析网站的域名");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QCoreApplication::translate("Report", "无法解析代理服务器的域名");
    case CURLE_COULDNT_CONNECT:
        return viaProxy ? QCoreApplication::translate("Report", "无法连接代理服务器") : QCoreApplication::translate("Report", "无法连接网站");
    case CURLE_OPERATION_TIMEDOUT:
        return viaProxy ? QCoreApplication::translate("Report", "连接代理服务器超时") : QCoreApplication::translate("Report", "连接网站超时");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return QCoreApplication::translate("Report", "与网站的连接被中断");
    case CURLE_GOT_NOTHING:
        return QCoreApplication::translate("Report", "网站没有回答就断开了连接");
    case CURLE_PROXY:
        return QCoreApplication::translate("Report", "代理服务器没有转发请求");
    case CURLE_TOO_MANY_REDIRECTS:
        return QCoreApplication::translate("Report", "网站的重定向次数过多");
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QCoreApplication::translate("Report", "网址使用了不允许的协议");
    case CURLE_URL_MALFORMAT:
        return QCoreApplication::translate("Report", "网址格式错误");
    default:
        return QCoreApplication::translate("Report", "无法取得网站的回答");
    }
}

// What the failure of a transfer was, in words that say what really happened
// where libcurl's own would mislead.
Error transferFailure(const QString &url, const Transfer &transfer, const char *detail, CURLcode code,
                      const HttpLimits &limits, std::chrono::steady_clock::duration elapsed, bool viaProxy)
{
    if (transfer.tooLarge)
        return answerTooLarge(url, limits);
    // The whole fetch ran out of time. libcurl's message would time only the
    // last hop of a redirect chain; its clock rounds down to the millisecond.
    if (code == CURLE_OPERATION_TIMEDOUT && elapsed + std::chrono::milliseconds(20) >= limits.total)
        return Error(QCoreApplication::translate("Report", "没有在限定的时间内收到网站的完整回答"),
                     QStringLiteral("No complete answer from %1 within %2, the longest a fetch may take")
                         .arg(url, spoken(limits.total)));
    // libcurl 7.88 refuses an overlong header line as if memory had run out, and says nothing.
    if (code == CURLE_OUT_OF_MEMORY && !*detail && transfer.inHeaders)
        return Error(QCoreApplication::translate("Report", "网站回答的头部过长"),
                     QStringLiteral("The answer of %1 has a header line longer than 100 KiB").arg(url));
    return Error(failureSentence(code, viaProxy), curlDetail(detail, code));
}

size_t appendBody(char *data, size_t size, size_t count, void *userData)
{
    auto *transfer = static_cast<Transfer *>(userData);
    const size_t bytes = size * count;
    // What a redirect says in its body is not the answer; what is done with
    // it is decided once it is in, by its Location alone.
    if (transfer->redirecting)
        return bytes;
    // The first bytes up to the bound are kept, so that a page larger than
    // any answer (a network's sign-in page) can still be told for what it is.
    const qsizetype room = transfer->maxBodyBytes - transfer->body.size();
    transfer->body.append(data, std::min(room, qsizetype(bytes)));
    if (qsizetype(bytes) > room) {
        transfer->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// Every socket of a fetch closes on exec: a program started meanwhile (the
// browser, the proxy settings' helper) must not hold the site's connection.
curl_socket_t openCloseOnExec(void *, curlsocktype, curl_sockaddr *address)
{
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// A redirect's target as it is followed and shown: a user part would make
// "http://site@elsewhere/" read as the site, and a fragment is no request's.
QUrl withoutUserAndFragment(QUrl url)
{
    url.setUserInfo(QString());
    url.setFragment(QString());
    return url;
}

template<typename Value> void setOption(CURL *curl, CURLoption option, Value value)
{
    if (const CURLcode code = CurlLibrary::instance().easy_setopt(curl, option, value); code != CURLE_OK)
        throw Error(failureSentence(code, false), curlDetail("", code));
}

// The descriptors open now, by number, the listing's own left out.
std::vector<int> openDescriptors()
{
    std::vector<int> open;
    const UniqueHandle<DIR, closedir> folder(opendir("/proc/self/fd"));
    if (!folder)
        return open;
    while (const dirent *entry = readdir(folder.get())) {
        const int descriptor = atoi(entry->d_name);
        if (entry->d_name[0] != '.' && descriptor != dirfd(folder.get()))
            open.push_back(descriptor);
    }
    return open;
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
    // libcurl opens the wake-up pair without close-on-exec, and it stays
    // open as long as the thread: what the handle opened is marked here.
    const std::vector<int> before = openDescriptors();
    multi.reset(CurlLibrary::instance().multi_init());
    if (!multi)
        throw Error(failureSentence(CURLE_FAILED_INIT, false), curlDetail("", CURLE_FAILED_INIT));
    for (const int descriptor : openDescriptors()) {
        if (std::find(before.begin(), before.end(), descriptor) != before.end())
            continue;
        // Only sockets: the pair is one, and a file that another thread
        // opened meanwhile is left alone (it may be closed again by now).
        char target[64] = {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
        if (readlink(link.constData(), target, sizeof target - 1) < 0 || strncmp(target, "socket:", 7) != 0)
            continue;
        if (const int flags = fcntl(descriptor, F_GETFD); flags >= 0)
            fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
    }
    return multi.get();
}

// Runs the transfer to its end on this thread, as curl_easy_perform would,
// but wakes at once when the run is cancelled.
CURLcode performCancellably(CURL *curl, ReportRun &run)
{
    const CurlLibrary &library = CurlLibrary::instance();
    CURLM *const multi = threadMulti();
    const auto multiFailure = [&](CURLMcode code) {
        return Error(failureSentence(CURLE_FAILED_INIT, false), QString::fromUtf8(library.multi_strerror(code)));
    };
    if (const CURLMcode code = library.multi_add_handle(multi, curl); code != CURLM_OK)
        throw multiFailure(code);
    const auto removeHandle = qScopeGuard([&] { library.multi_remove_handle(multi, curl); });
    // Undone when the transfer ends, so that a late cancel() wakes no later one.
    run.setWaker([&] { library.multi_wakeup(multi); });
    const auto stopWaking = qScopeGuard([&] { run.setWaker({}); });

    for (int running = 1;;) {
        if (const CURLMcode code = library.multi_perform(multi, &running); code != CURLM_OK)
            throw multiFailure(code);
        if (!running)
            break;
        run.throwIfCancelled();
        // libcurl keeps its own timeouts: it wakes from the poll in time for them.
        if (const CURLMcode code = library.multi_poll(multi, nullptr, 0, 1000, nullptr); code != CURLM_OK)
            throw multiFailure(code);
        run.throwIfCancelled();
    }
    int queued = 0;
    while (const CURLMsg *message = library.multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            return message->data.result;
    }
    return CURLE_FAILED_INIT;
}

QByteArray charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (!trimmed.toLower().startsWith("charset="))
            continue;
        QByteArray value = trimmed.mid(8).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return {};
}

// Sites label GBK pages gb2312; GB18030 is the superset that reads them all.
QByteArray iconvName(const QByteArray &charset)
{
    if (charset == "gb2312" || charset == "gbk" || charset == "x-gbk")
        return "GB18030";
    return charset;
}

// Text from UTF-8 bytes that are the whole text: a character cut off at the
// end is malformed, and a byte-order mark still there is content (the
// encoding's own mark has been taken off before), so it is kept.
QString utf8Text(QByteArrayView utf8)
{
    return QStringDecoder(QStringConverter::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom)
        .decode(utf8);
}

// The size of the smallest piece of text in charset, which a decoder that
// meets a bad one must step over as a whole to stay in step: what one more
// letter adds when iconv writes it, so that every label iconv knows for
// UTF-16, UCS-2, UTF-32 or UCS-4 (byte order named or not) is covered.
size_t unitSize(const QByteArray &charset)
{
    const iconv_t encoder = iconv_open(charset.constData(), "UTF-8");
    if (encoder == iconv_t(-1))
        return 1;
    const UniqueHandle<void, iconv_close> closer(encoder);
    const auto encodedSize = [&](QByteArray letters) {
        iconv(encoder, nullptr, nullptr, nullptr, nullptr);
        char out[32];
        char *in = letters.data();
        char *next = out;
        size_t inLeft = size_t(letters.size());
        size_t outLeft = sizeof out;
        if (iconv(encoder, &in, &inLeft, &next, &outLeft) == size_t(-1))
            return size_t(0);
        return sizeof out - outLeft;
    };
    const size_t one = encodedSize("A");
    const size_t two = encodedSize("AA");
    return two > one ? two - one : 1;
}

// Writes out what a decoder holds back: glibc's decoders for Vietnamese and
// Hebrew keep the last letter until they know that no combining mark follows.
void flushConverter(iconv_t converter, QByteArray &utf8)
{
    char held[64];
    char *out = held;
    size_t outLeft = sizeof held;
    iconv(converter, nullptr, nullptr, &out, &outLeft);
    utf8.append(held, qsizetype(sizeof held - outLeft));
}

// Converts with iconv, replacing each unit it cannot read with U+FFFD. iconv,
// not Qt: Qt's ICU decoder turns some bad bytes of GBK into private-use
// characters (U+F8F5), and its UTF-16 decoder lets lone surrogates through.
bool decodeWithIconv(QByteArrayView bytes, const QByteArray &charset, QString &text)
{
    const QByteArray name = iconvName(charset);
    const iconv_t converter = iconv_open("UTF-8", name.constData());
    if (converter == iconv_t(-1))
        return false;
    const UniqueHandle<void, iconv_close> closer(converter);

    // U+FFFD in UTF-8; constant data, which exit() cannot destroy under a running report.
    constexpr char replacement[] = "\xEF\xBF\xBD";
    const size_t unit = unitSize(name);
    QByteArray utf8;
    QByteArray chunk(4096, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        char *out = chunk.data();
        size_t outLeft = size_t(chunk.size());
        const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        utf8.append(chunk.constData(), chunk.size() - qsizetype(outLeft));
        const int failure = errno;
        if (result != size_t(-1) || failure == E2BIG)
            continue;
        // EILSEQ: a unit that is no character; EINVAL: a character cut off at
        // the end. What came before it is written first, in its place.
        flushConverter(converter, utf8);
        utf8.append(replacement);
        if (failure == EINVAL)
            break;
        const size_t skipped = std::min(unit, inLeft);
        in += skipped;
        inLeft -= skipped;
    }
    flushConverter(converter, utf8);
    text = utf8Text(utf8);
    return true;
}

qsizetype byteOrderMarkSize(QStringConverter::Encoding encoding)
{
    switch (encoding) {
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
        return 2;
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return 4;
    default:
        return 3;
    }
}

} // namespace

Error answerTooLarge(const QString &url, const HttpLimits &limits)
{
    return Error(QCoreApplication::translate("Report", "网站的回答太大"),
                 QStringLiteral("The answer of %1 is larger than %2 bytes").arg(url).arg(limits.maxBodyBytes));
}

QString failureMessage(const QString &detail, const QString &codeDescription, quint32 code)
{
    if (QString message = trimmedMessage(detail); !message.isEmpty())
        return message;
    if (QString message = trimmedMessage(codeDescription); !message.isEmpty())
        return message;
    return QStringLiteral("OLE error %1").arg(QString::number(code, 16).toUpper().rightJustified(8, u'0'));
}

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    // A byte-order mark names the encoding, whatever the header says; it is the
    // encoding's signature, not text, so it goes, the first one alone.
    QByteArray charset = charsetOf(contentType);
    QByteArrayView bytes = body;
    if (const auto marked = QStringConverter::encodingForData(body)) {
        charset = QByteArray(QStringConverter::nameForEncoding(*marked)).toLower();
        bytes = bytes.sliced(byteOrderMarkSize(*marked));
    }

    QString text;
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8" || !decodeWithIconv(bytes, charset, text))
        text = utf8Text(bytes);
    return text;
}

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
    using namespace std::chrono;
    run.throwIfCancelled();
    const HttpLimits &limits = run.limits();
    const CurlLibrary &library = CurlLibrary::instance();
    const CurlEasy curl(library.easy_init());
    if (!curl) {
        const Error failure(QCoreApplication::translate("Report", "无法初始化网络请求"), curlDetail("", CURLE_FAILED_INIT));
        throw Error(QStringLiteral("%1, ClassID: %2").arg(failure.message(), QStringLiteral("{libcurl easy handle}")));
    }

    // The same answer that set the Proxy bit of the report; empty forces a direct
    // connection even when the environment names a proxy. It holds for every hop.
    const QByteArray proxy = run.proxyFor(url).toUtf8();
    Transfer transfer;
    transfer.maxBodyBytes = limits.maxBodyBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    setOption(curl.get(), CURLOPT_PROXY, proxy.constData());
    setOption(curl.get(), CURLOPT_OPENSOCKETFUNCTION, openCloseOnExec);
    setOption(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    setOption(curl.get(), CURLOPT_WRITEFUNCTION, appendBody);
    setOption(curl.get(), CURLOPT_WRITEDATA, &transfer);
    setOption(curl.get(), CURLOPT_HEADERFUNCTION, noteHeader);
    setOption(curl.get(), CURLOPT_HEADERDATA, &transfer);
    // The write callback holds the bound, whether the body's length is told
    // or not: its first bytes are read either way.
    // Signals would reach other threads; the threaded resolver keeps the limits without them.
    setOption(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // A name lookup that outlives its bound is left to end on its own, rather
    // than waited for when the handle is cleaned up.
    setOption(curl.get(), CURLOPT_QUICK_EXIT, 1L);
    // Only the web: no file://, ftp:// or anything else, first request or redirect.
    setOption(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, so that each can be looked at
    // before it is taken (one to a network's sign-in page is not).
    setOption(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    // Each fetch, and each hop of one, finds its way afresh: a connection or
    // a name kept from before could be the last network's.
    setOption(curl.get(), CURLOPT_FORBID_REUSE, 1L);
    setOption(curl.get(), CURLOPT_DNS_CACHE_TIMEOUT, 0L);

    HttpAnswer answer;
    QByteArray address = url.toUtf8();
    const QUrl first = QUrl::fromEncoded(address);
    for (long hops = 0;; ++hops) {
        // The total bound is the report's: what the proxy lookup and the hops
        // before took is gone from it.
        const long timeLeft = std::max(1L, long((limits.total - duration_cast<milliseconds>(run.elapsed())).count()));
        setOption(curl.get(), CURLOPT_URL, address.constData());
        setOption(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, std::min(long(limits.connect.count()), timeLeft));
        setOption(curl.get(), CURLOPT_TIMEOUT_MS, timeLeft);
        transfer.body.clear();
        transfer.tooLarge = false;
        errorBuffer[0] = '\0';

        const CURLcode code = performCancellably(curl.get(), run);
        library.easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
        if (code != CURLE_OK && !(transfer.tooLarge && code == CURLE_WRITE_ERROR))
            throw transferFailure(url, transfer, errorBuffer, code, limits, run.elapsed(), !proxy.isEmpty());
        answer.tooLarge = transfer.tooLarge;
        if (answer.status < 300 || answer.status >= 400)
            break;

        const char *location = nullptr;
        library.easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &location);
        const QUrl to = withoutUserAndFragment(QUrl::fromEncoded(QByteArray(location ? location : "")));
        if (to.isEmpty() || !to.isValid())
            throw Error(QCoreApplication::translate("Report", "网站的重定向没有可用的地址"),
                        QStringLiteral("The answer of %1 is a redirect (%2) without a usable Location")
                            .arg(url)
                            .arg(answer.status));
        if (to.scheme() != QLatin1String("http") && to.scheme() != QLatin1String("https"))
            throw Error(failureSentence(CURLE_UNSUPPORTED_PROTOCOL, false),
                        QStringLiteral("The answer of %1 redirects to the protocol \"%2\", which is not supported")
                            .arg(url, to.scheme().left(32)));
        if (to.host().isEmpty())
            throw Error(QCoreApplication::translate("Report", "网站的重定向没有可用的地址"),
                        QStringLiteral("The answer of %1 is a redirect (%2) without a usable Location")
                            .arg(url)
                            .arg(answer.status));
        if (!follow(first, to)) {
            answer.redirectNotFollowed = to;
            return answer;
        }
        if (hops == limits.maxRedirects)
            throw Error(failureSentence(CURLE_TOO_MANY_REDIRECTS, false),
                        QStringLiteral("Maximum (%1) redirects followed").arg(limits.maxRedirects));
        address = to.toEncoded();
    }

    // The proxy refused to fetch the page without a login: its refusal is no
    // answer of the site's, so it is not shown as one.
    if (answer.status == 407 && !proxy.isEmpty())
        throw Error(
            QCoreApplication::translate("Report", "代理服务器要求登录"),
            QStringLiteral("The proxy asks for a login before it fetches %1 (407 Proxy Authentication Required)")
                .arg(url));

    const char *contentType = nullptr;
    library.easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &contentType);
    answer.text = decodeBody(transfer.body, QByteArray(contentType));
    return answer;
}
