#include "FaultServer.h"

#include <QString>
#include <QtGlobal>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

FaultServer::FaultServer(const Script &script)
    : m_script(script)
    , m_listener(16)
{
    m_thread = std::thread(&FaultServer::serve, this);
}

FaultServer::~FaultServer()
{
    m_stopping = true;
    m_thread.join();
}

QString FaultServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_listener.port());
}

bool FaultServer::waitFor(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!m_stopping && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !m_stopping;
}

void FaultServer::serve()
{
    while (!m_stopping) {
        pollfd ready { m_listener.socket, POLLIN, 0 };
        if (poll(&ready, 1, 20) <= 0)
            continue;
        const int connection = accept4(m_listener.socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        play(connection);
        close(connection);
    }
}

void FaultServer::play(int connection)
{
    // Read the request head (bounded), so that what follows is an answer to it.
    QByteArray request;
    for (int waited = 0; !request.contains("\r\n\r\n") && request.size() < 65536 && waited < 2000;) {
        pollfd ready { connection, POLLIN, 0 };
        if (poll(&ready, 1, 20) <= 0) {
            waited += 20;
            continue;
        }
        char buffer[4096];
        const ssize_t received = recv(connection, buffer, sizeof buffer, 0);
        if (received <= 0)
            return;
        request.append(buffer, received);
    }

    for (const Step &step : std::as_const(m_script)) {
        switch (step.kind) {
        case Step::Send:
            for (qsizetype sent = 0; sent < step.bytes.size();) {
                const ssize_t n =
                    ::send(connection, step.bytes.constData() + sent, size_t(step.bytes.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    return; // the client has gone
                sent += n;
            }
            break;
        case Step::Pause:
            if (!waitFor(step.milliseconds))
                return;
            break;
        case Step::Stall:
            while (waitFor(1000)) { }
            return;
        case Step::Call:
            step.call();
            break;
        case Step::Reset: {
            const linger abort { 1, 0 }; // close with RST instead of FIN
            setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            return;
        }
        }
    }
}
