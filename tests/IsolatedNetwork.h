#pragma once

#include <QString>
#include <QStringList>
#include <QtTest>

// A network namespace of the test process's own: nothing the tests do to links,
// routes and addresses, and no packet they send, reaches the machine's network.
class IsolatedNetwork
{
public:
    // Moves this process into a fresh namespace with only loopback, up.
    // On failure returns false and says why.
    static bool enter(QString *whyNot);

    enum class OnFailure { Warn, StayQuiet };

    // Runs "ip" with the words of command; false (and a warning) when it fails.
    static bool ip(const QString &command, OnFailure onFailure = OnFailure::Warn);
    static bool ip(const QStringList &commands);
};

// Enters a fresh namespace, or skips the test for a developer who is not root.
// In CI a namespace is required, so there it fails instead.
#define ENTER_ISOLATED_NETWORK()                                                                                       \
    do {                                                                                                               \
        QString whyNot;                                                                                                \
        if (!IsolatedNetwork::enter(&whyNot)) {                                                                        \
            if (qgetenv("CI") == "true")                                                                               \
                QFAIL(qPrintable(QStringLiteral("CI must run this as root: ") + whyNot));                              \
            QSKIP(qPrintable(QStringLiteral("needs root for a network namespace (run as root, as CI does): ")          \
                             + whyNot));                                                                               \
        }                                                                                                              \
    } while (false)
