// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SocketInheritance.h"

#include "UniqueHandle.h"

#include <QByteArray>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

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

} // namespace

curl_socket_t SocketInheritance::openUninherited(void *, curlsocktype, curl_sockaddr *address)
{
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

void SocketInheritance::keepOpenedFromChildren(const std::function<void()> &open)
{
    const std::vector<int> before = openDescriptors();
    open();
    for (const int descriptor : openDescriptors()) {
        if (std::find(before.begin(), before.end(), descriptor) != before.end())
            continue;
        // Only sockets: a file that another thread opened meanwhile is left
        // alone (it may be closed again by now).
        char target[64] = {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
        if (readlink(link.constData(), target, sizeof target - 1) < 0 || strncmp(target, "socket:", 7) != 0)
            continue;
        if (const int flags = fcntl(descriptor, F_GETFD); flags >= 0)
            fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
    }
}
