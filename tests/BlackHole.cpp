#include "BlackHole.h"

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

BlackHole::BlackHole()
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A backlog of 0 still queues one connection; the fillers take it, and are never accepted.
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || listen(m_listener, 0) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("black hole cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    for (int &filler : m_fillers) {
        filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    usleep(50'000); // let the handshakes of the fillers complete
}

BlackHole::~BlackHole()
{
    for (int filler : m_fillers)
        close(filler);
    close(m_listener);
}

QString BlackHole::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}
