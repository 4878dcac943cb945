// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

class ReportRun;
struct NetworkState;

// The address families that the machine's ways to the Internet (its default
// routes, its adapters' gateways) are there for.
struct AddressFamilies
{
    bool ipv4 = false;
    bool ipv6 = false;
};

// One of the machine's ways to the Internet, as the system found it: the link
// a default route leaves through (an adapter with a gateway on Windows).
struct WayOut
{
    int index = 0; // the system's, which its link keeps as long as it exists
    QString name;
    quint32 kind = 0; // the ConnectionFlag bits it gives the connection: Modem (ModemBusy), Lan
    bool carrier = false; // up, with its carrier, not still dialling

    bool operator==(const WayOut &other) const = default;
};

struct ConnectedState
{
    bool connected = false;
    quint32 flags = 0; // ConnectionFlag bits (ConnectionType.h); meaningful only when connected
    AddressFamilies families {}; // those the machine can reach the Internet over
    QList<WayOut> waysOut {}; // that the answer rests on
};

// The questions a report asks of the system, answered by the platform's own
// means (probe/linux/: the kernel over rtnetlink; probe/windows/: WinINet and
// IP Helper), each afresh. One is made for a report and holds what the
// platform keeps open between its questions.
class NetworkSystem
{
public:
    // Throws Error when the system cannot be asked at all.
    NetworkSystem();
    ~NetworkSystem();
    NetworkSystem(const NetworkSystem &) = delete;
    NetworkSystem &operator=(const NetworkSystem &) = delete;

    // Whether the machine is connected, and through what. url is the page
    // about to be fetched: where the platform decides the Proxy bit by the
    // proxy settings, it asks them through run for that page. present, when
    // given, says which families the machine can reach the Internet over.
    // waysOut, when given, receives the ways to the Internet that the answer
    // rests on, for telling later whether it still holds.
    ConnectedState connectedState(const QString &url, ReportRun &run, AddressFamilies *present = nullptr,
                                  QList<WayOut> *waysOut = nullptr) const;

    // What a report's lines rest on, as the system has it now: its ways to
    // the Internet, their families and the local line's address (the first
    // usable IPv4 address, else with IPv6 alone the first global IPv6 one).
    // Asks nothing of the proxy settings or the network. Throws Error when
    // the lists cannot be read.
    NetworkState state() const;

    // The first usable IPv4 address of an adapter that is neither loopback
    // nor receive-only, in the system's order, as dotted decimal; empty when
    // there is none. Throws Error when the adapters cannot be listed.
    QString firstIPv4Address() const;
    // The same for a global IPv6 address (never link-local, tentative or
    // deprecated), for a machine that reaches the Internet over IPv6 alone:
    // one of the adapter that the IPv6 default route leaves through comes
    // first, as the one the machine reaches the Internet from.
    QString firstIPv6Address() const;

    // A first reading of the lists the report reads, which asks nothing of
    // the network: the first report's own reading is then quick.
    void prepare() const;

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
};
