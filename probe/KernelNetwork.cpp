#include "KernelNetwork.h"

#include "Error.h"
#include "UniqueHandle.h"

#include <QFile>

#include <netlink/addr.h>
#include <netlink/cache.h>
#include <netlink/errno.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>

#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>

using NetlinkSocket = UniqueHandle<nl_sock, nl_socket_free>;
using NetlinkCache = UniqueHandle<nl_cache, nl_cache_free>;
using LinkRef = UniqueHandle<rtnl_link, rtnl_link_put>;

struct KernelNetwork::Handles
{
    NetlinkSocket socket;
    NetlinkCache links;
};

namespace {

[[noreturn]] void throwNetlinkError(const char *what, int error)
{
    throw Error(QStringLiteral("Cannot read the %1 from the kernel: %2")
                    .arg(QLatin1String(what), QString::fromUtf8(nl_geterror(error))));
}

template<typename Object, typename Function> void forEachObject(nl_cache *cache, Function function)
{
    for (nl_object *object = nl_cache_get_first(cache); object; object = nl_cache_get_next(object))
        function(reinterpret_cast<Object *>(object));
}

bool isLoopback(rtnl_link *link)
{
    return rtnl_link_get_arptype(link) == ARPHRD_LOOPBACK
        || (rtnl_link_get_flags(link) & IFF_LOOPBACK);
}

bool isDefaultRoute(rtnl_route *route)
{
    if (rtnl_route_get_table(route) != RT_TABLE_MAIN || rtnl_route_get_type(route) != RTN_UNICAST)
        return false;
    const int family = rtnl_route_get_family(route);
    if (family != AF_INET && family != AF_INET6)
        return false;
    nl_addr *destination = rtnl_route_get_dst(route);
    return !destination || nl_addr_get_prefixlen(destination) == 0;
}

// Mobile broadband modems show up as Ethernet or raw-IP links; sysfs tells them apart.
bool isWwanDevice(const QString &name)
{
    QFile uevent(QStringLiteral("/sys/class/net/%1/uevent").arg(name));
    if (!uevent.open(QIODevice::ReadOnly))
        return false;
    return uevent.readAll().split('\n').contains(QByteArrayLiteral("DEVTYPE=wwan"));
}

} // namespace

KernelNetwork::KernelNetwork()
    : d(std::make_unique<Handles>())
{
    d->socket.reset(nl_socket_alloc());
    if (!d->socket)
        throwNetlinkError("network links", NLE_NOMEM);
    if (const int error = nl_connect(d->socket.get(), NETLINK_ROUTE); error < 0)
        throwNetlinkError("network links", error);

    nl_cache *links = nullptr;
    if (const int error = rtnl_link_alloc_cache(d->socket.get(), AF_UNSPEC, &links); error < 0)
        throwNetlinkError("network links", error);
    d->links.reset(links);
}

KernelNetwork::~KernelNetwork() = default;

QList<RouteLink> KernelNetwork::defaultRouteLinks() const
{
    nl_cache *routeCache = nullptr;
    if (const int error = rtnl_route_alloc_cache(d->socket.get(), AF_UNSPEC, 0, &routeCache);
        error < 0)
        throwNetlinkError("routes", error);
    const NetlinkCache routes(routeCache);

    QList<int> seen;
    QList<RouteLink> result;
    forEachObject<rtnl_route>(routes.get(), [&](rtnl_route *route) {
        if (!isDefaultRoute(route))
            return;
        for (int i = 0; i < rtnl_route_get_nnexthops(route); ++i) {
            const int index = rtnl_route_nh_get_ifindex(rtnl_route_nexthop_n(route, i));
            if (seen.contains(index))
                continue;
            const LinkRef link(rtnl_link_get(d->links.get(), index));
            if (!link || isLoopback(link.get()) || !(rtnl_link_get_flags(link.get()) & IFF_UP))
                continue;
            seen.append(index);
            RouteLink routeLink;
            routeLink.name = QString::fromUtf8(rtnl_link_get_name(link.get()));
            routeLink.arpType = rtnl_link_get_arptype(link.get());
            routeLink.flags = rtnl_link_get_flags(link.get());
            routeLink.wwan = isWwanDevice(routeLink.name);
            result.append(routeLink);
        }
    });
    return result;
}

QString KernelNetwork::firstIPv4Address() const
{
    nl_cache *addressCache = nullptr;
    if (const int error = rtnl_addr_alloc_cache(d->socket.get(), &addressCache); error < 0)
        throwNetlinkError("network addresses", error);
    const NetlinkCache addresses(addressCache);

    // Addresses still being checked for duplicates, found duplicate, or past
    // their preferred lifetime are not the ones the machine speaks from.
    constexpr unsigned unusable = IFA_F_TENTATIVE | IFA_F_DADFAILED | IFA_F_DEPRECATED;

    QString result;
    forEachObject<rtnl_addr>(addresses.get(), [&](rtnl_addr *address) {
        if (!result.isEmpty() || rtnl_addr_get_family(address) != AF_INET
            || (rtnl_addr_get_flags(address) & unusable))
            return;
        const LinkRef link(rtnl_link_get(d->links.get(), rtnl_addr_get_ifindex(address)));
        if (!link || isLoopback(link.get()))
            return;
        nl_addr *local = rtnl_addr_get_local(address);
        if (!local || nl_addr_get_len(local) != sizeof(in_addr))
            return;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, nl_addr_get_binary_addr(local), text, sizeof text))
            result = QString::fromLatin1(text);
    });
    return result;
}
