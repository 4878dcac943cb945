// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetworkSystem.h"

#include "ConnectionType.h"
#include "Error.h"
#include "NetworkState.h"
#include "SystemMessage.h"

#include <QCoreApplication>

#include <vector>

// Winsock first: the others build on it.
#include <winsock2.h>

#include <iphlpapi.h>
#include <wininet.h>
#include <ws2tcpip.h>

// Windows keeps the connected state itself (WinINet), and the adapters with
// their addresses and gateways (IP Helper): nothing stays open between
// questions.
struct NetworkSystem::Handles
{
};

namespace {

// The adapters as IP Helper lists them, in the system's order, with their
// addresses of family (AF_INET, AF_INET6, AF_UNSPEC) and the extras flags asks for.
class AdapterList
{
public:
    AdapterList(ULONG family, ULONG flags)
    {
        // The list can grow between the call that sizes it and the next.
        ULONG size = 16 * 1024;
        for (int attempt = 0; attempt < 4; ++attempt) {
            m_buffer.resize(size);
            const ULONG result = GetAdaptersAddresses(family, flags, nullptr, first(), &size);
            if (result == ERROR_SUCCESS)
                return;
            if (result == ERROR_NO_DATA) {
                m_buffer.clear();
                return;
            }
            if (result != ERROR_BUFFER_OVERFLOW)
                throw failure(result);
        }
        throw failure(ERROR_BUFFER_OVERFLOW);
    }

    IP_ADAPTER_ADDRESSES *first()
    {
        return m_buffer.empty() ? nullptr : reinterpret_cast<IP_ADAPTER_ADDRESSES *>(m_buffer.data());
    }

private:
    static Error failure(ULONG code)
    {
        return Error(QCoreApplication::translate("Report", "无法读取本机的网络状态"),
                     QStringLiteral("GetAdaptersAddresses: %1").arg(systemMessage(code)));
    }

    // 8-byte aligned, as the list's structures need.
    std::vector<ULONGLONG> m_buffer;
};

// An adapter whose addresses the local address may come from.
bool isLocalAddressAdapter(const IP_ADAPTER_ADDRESSES *adapter)
{
    return adapter->IfType != IF_TYPE_SOFTWARE_LOOPBACK && !(adapter->Flags & IP_ADAPTER_RECEIVE_ONLY);
}

bool isGlobalIPv6(const sockaddr_in6 *address)
{
    const IN6_ADDR &bytes = address->sin6_addr;
    return !IN6_IS_ADDR_LINKLOCAL(&bytes) && !IN6_IS_ADDR_LOOPBACK(&bytes) && !IN6_IS_ADDR_UNSPECIFIED(&bytes)
           && !IN6_IS_ADDR_SITELOCAL(&bytes);
}

QString addressText(const SOCKADDR *address)
{
    wchar_t text[INET6_ADDRSTRLEN] = {};
    const void *bytes = address->sa_family == AF_INET
                            ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(address)->sin_addr)
                            : static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr);
    if (!InetNtopW(address->sa_family, bytes, text, INET6_ADDRSTRLEN))
        return QString();
    return QString::fromWCharArray(text);
}

// Whether a gateway of family is the adapter's: a default route leaves through it.
bool hasGateway(const IP_ADAPTER_ADDRESSES *adapter, ULONG family)
{
    for (const IP_ADAPTER_GATEWAY_ADDRESS_LH *gateway = adapter->FirstGatewayAddress; gateway;
         gateway = gateway->Next) {
        if (gateway->Address.lpSockaddr && gateway->Address.lpSockaddr->sa_family == family)
            return true;
    }
    return false;
}

// The first unicast address of family in the preferred state of duplicate
// address detection, of an adapter that is neither loopback nor receive-only,
// in the system's order; whether the adapter is up is not looked at. With
// gatewayFirst, the adapters with a gateway of family come first: the
// address the machine reaches the Internet from.
QString firstAddress(ULONG family, bool gatewayFirst = false)
{
    AdapterList adapters(family, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER
                                     | (gatewayFirst ? GAA_FLAG_INCLUDE_GATEWAYS : 0));
    for (const bool throughGatewayOnly : { gatewayFirst, false }) {
        for (const IP_ADAPTER_ADDRESSES *adapter = adapters.first(); adapter; adapter = adapter->Next) {
            if (!isLocalAddressAdapter(adapter) || (throughGatewayOnly && !hasGateway(adapter, family)))
                continue;
            for (const IP_ADAPTER_UNICAST_ADDRESS *unicast = adapter->FirstUnicastAddress; unicast;
                 unicast = unicast->Next) {
                const SOCKADDR *address = unicast->Address.lpSockaddr;
                if (!address || address->sa_family != family || unicast->DadState != IpDadStatePreferred)
                    continue;
                if (family == AF_INET6 && !isGlobalIPv6(reinterpret_cast<const sockaddr_in6 *>(address)))
                    continue;
                if (const QString text = addressText(address); !text.isEmpty())
                    return text;
            }
        }
    }
    return QString();
}

// The families the machine reaches the Internet over: those of the gateways
// of the adapters that are up. Wine lists no IPv6 routes, and so no IPv6
// gateway: a machine without any gateway but with a global IPv6 address
// on an adapter that is up counts as one on IPv6 alone, so that its report
// still shows that address.
// waysOut, when given, receives the adapters with a gateway, each a way to
// the Internet: a modem's (PPP) or a local network's.
AddressFamilies presentFamilies(QList<WayOut> *waysOut = nullptr)
{
    AdapterList adapters(AF_UNSPEC, GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST
                                        | GAA_FLAG_SKIP_DNS_SERVER);
    AddressFamilies families;
    bool globalIPv6 = false;
    for (const IP_ADAPTER_ADDRESSES *adapter = adapters.first(); adapter; adapter = adapter->Next) {
        if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK || adapter->OperStatus != IfOperStatusUp)
            continue;
        if (waysOut && adapter->FirstGatewayAddress) {
            WayOut way;
            way.index = int(adapter->IfIndex ? adapter->IfIndex : adapter->Ipv6IfIndex);
            if (adapter->FriendlyName)
                way.name = QString::fromWCharArray(adapter->FriendlyName);
            way.kind = adapter->IfType == IF_TYPE_PPP ? ConnectionFlag::Modem : ConnectionFlag::Lan;
            way.carrier = true; // up, as the adapters counted here are
            waysOut->append(way);
        }
        for (const IP_ADAPTER_GATEWAY_ADDRESS_LH *gateway = adapter->FirstGatewayAddress; gateway;
             gateway = gateway->Next) {
            if (!gateway->Address.lpSockaddr)
                continue;
            (gateway->Address.lpSockaddr->sa_family == AF_INET ? families.ipv4 : families.ipv6) = true;
        }
        for (const IP_ADAPTER_UNICAST_ADDRESS *unicast = adapter->FirstUnicastAddress; unicast;
             unicast = unicast->Next) {
            const SOCKADDR *address = unicast->Address.lpSockaddr;
            if (address && address->sa_family == AF_INET6 && unicast->DadState == IpDadStatePreferred
                && isGlobalIPv6(reinterpret_cast<const sockaddr_in6 *>(address)))
                globalIPv6 = true;
        }
    }
    if (!families.ipv4 && !families.ipv6)
        families.ipv6 = globalIPv6;
    return families;
}

} // namespace

NetworkSystem::NetworkSystem()
    : m_handles(std::make_unique<Handles>())
{ }

NetworkSystem::~NetworkSystem() = default;

ConnectedState NetworkSystem::connectedState(const QString &, ReportRun &, AddressFamilies *present,
                                             QList<WayOut> *waysOut) const
{
    // WinINet sets the Proxy bit itself, from Internet Options.
    DWORD flags = 0;
    const bool connected = InternetGetConnectedState(&flags, 0);
    if (waysOut)
        waysOut->clear();
    if (present || waysOut) {
        const AddressFamilies families = connected ? presentFamilies(waysOut) : AddressFamilies();
        if (present)
            *present = families;
    }
    if (!connected)
        return {};
    return { true, quint32(flags) };
}

NetworkState NetworkSystem::state() const
{
    NetworkState state;
    DWORD flags = 0;
    if (InternetGetConnectedState(&flags, 0)) {
        state.families = presentFamilies(&state.waysOut);
    }
    state.localAddress = firstAddress(AF_INET);
    // As the report's local line chooses it.
    if (state.localAddress.isEmpty() && state.families.ipv6)
        state.localAddress = firstAddress(AF_INET6);
    return state;
}

QString NetworkSystem::firstIPv4Address() const
{
    return firstAddress(AF_INET);
}

QString NetworkSystem::firstIPv6Address() const
{
    return firstAddress(AF_INET6, true);
}

void NetworkSystem::prepare() const
{
    firstAddress(AF_INET);
}
