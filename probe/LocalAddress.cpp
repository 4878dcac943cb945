#include "LocalAddress.h"

#include "KernelNetwork.h"

QString LocalAddress::LocalIP() const
{
    return KernelNetwork().firstIPv4Address();
}
