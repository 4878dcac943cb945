// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Floors.h"

#include <curl/curl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Gives the bare cost of the report's work: one HTTP fetch and two kernel dumps over rtnetlink,
// run one after another. Both dumps go through one template that differs only in message type and
// filter header, and each call opens and closes its own handle or socket, so nothing carries over.
// Results are dropped; only the time spent matters to a caller.
size_t discard(char *, size_t size, size_t count, void *)
{
    // libcurl takes any other count as a write error and ends the transfer.
    return size * count;
}

} // namespace

void Floors::bareCurlGet(const QByteArray &url)
{
    CURL *curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy string also overrides proxy variables in the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
}

namespace {

template<typename Header> void bareDump(int type, const Header &filter)
{
    const int sock = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    const int on = 1;
    // With strict checking the kernel reads the body as a filter.
    setsockopt(sock, SOL_NETLINK, NETLINK_GET_STRICT_CHK, &on, sizeof on);
    struct
    {
        nlmsghdr header;
        Header body;
    } request {};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.body = filter;
    send(sock, &request, sizeof request, 0);
    char buffer[32768];
    // A dump spans several datagrams; NLMSG_DONE or an error message ends it.
    for (bool done = false; !done;) {
        ssize_t received = recv(sock, buffer, sizeof buffer, 0);
        if (received <= 0)
            break;
        for (auto *message = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(message, received);
             message = NLMSG_NEXT(message, received)) {
            if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR)
                done = true;
        }
    }
    close(sock);
}

} // namespace

void Floors::bareRouteDump()
{
    rtmsg filter {};
    filter.rtm_table = RT_TABLE_MAIN;
    filter.rtm_type = RTN_UNICAST;
    bareDump(RTM_GETROUTE, filter);
}

void Floors::bareAddressDump()
{
    ifaddrmsg filter {};
    filter.ifa_family = AF_INET;
    bareDump(RTM_GETADDR, filter);
}

void Floors::all(const QByteArray &url)
{
    bareRouteDump();
    bareAddressDump();
    bareCurlGet(url);
}
