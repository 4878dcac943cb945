// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <vector>

struct nlmsghdr;

// What the kernel's rtnetlink messages say, read from their bytes alone: the
// parts of a dump, the answer to one question and the notifications of a
// change alike. Each parser takes one message whose length forEachMessage has
// checked against its datagram. A message of another type is no entry
// (nullopt); a malformed one throws Error, naming the table it came from.

// A route: RTM_NEWROUTE, or RTM_DELROUTE when it is gone.
struct NetlinkRoute
{
    bool removed = false;
    int family = 0; // AF_INET, AF_INET6, ...
    unsigned table = 0; // RTA_TABLE where given, else the header's
    unsigned type = 0; // RTN_*
    unsigned destinationLength = 0;
    std::vector<int> indexes; // of the links it leaves through, in its order

    // A unicast route of the main table to anywhere, for IPv4 or IPv6.
    bool isDefault() const;
};
std::optional<NetlinkRoute> parseRoute(const nlmsghdr *message);

// An address of a link: RTM_NEWADDR, or RTM_DELADDR when it is gone.
struct NetlinkAddress
{
    bool removed = false;
    int index = 0; // of its link
    int family = 0;
    unsigned scope = 0; // RT_SCOPE_*
    unsigned flags = 0; // IFA_F_*, all 32 bits where the kernel gives them
    // The machine's own address on the link (IPv4's local one; IPv6 has no
    // peer address, only this one): 4 or 16 bytes, empty when the message
    // holds none of its family's size.
    QByteArray local;

    // One the machine speaks from: not still being checked for duplicates,
    // found duplicate or past its preferred lifetime; an IPv6 one of global
    // scope (unique local addresses have it too, as private IPv4 ones are
    // usable), never a link-local one.
    bool isUsable() const;
};
std::optional<NetlinkAddress> parseAddress(const nlmsghdr *message);

// A link: RTM_NEWLINK, or RTM_DELLINK when it is gone.
struct NetlinkLink
{
    bool removed = false;
    int index = 0;
    QString name;
    unsigned arpType = 0; // ARPHRD_*
    unsigned flags = 0; // IFF_*, as the kernel reports them
};
std::optional<NetlinkLink> parseLink(const nlmsghdr *message);

// Hands each whole message of a datagram to visit, in order, and stops at
// the first whose length does not fit what is left.
void forEachMessage(std::span<const unsigned char> datagram, const std::function<void(const nlmsghdr *)> &visit);

// How the kernel's answer to a request ended.
enum class NetlinkAnswerEnd { Complete, Interrupted, NoSuchObject };

// One request's answer, as its datagrams come in.
struct NetlinkAnswer
{
    unsigned sequence = 0; // the request's
    bool dump = false; // a dump asked for (NLM_F_DUMP), else one object
    bool interrupted = false; // the table changed while it was dumped
};

// Reads one datagram of the answer: each message of it that answers the
// request goes to take, what does not (a message left from an earlier
// question) is passed over. Says how the answer ended, or nullopt while more
// is to come. An error the kernel answers with throws Error naming what.
std::optional<NetlinkAnswerEnd> readAnswerDatagram(std::span<const unsigned char> datagram, NetlinkAnswer &answer,
                                                   const std::function<void(const nlmsghdr *)> &take, const char *what);

// The failure to read what from the kernel, with libnl's words for error
// (an NLE_* code).
[[noreturn]] void throwNetlinkError(const char *what, int error);
