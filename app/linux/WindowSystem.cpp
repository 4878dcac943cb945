// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowSystem.h"

#include "UniqueHandle.h"

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QtGlobal>

#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <poll.h>

namespace {

struct Registry
{
    bool drawsFrames = false;
    bool synced = false;
};

void noteGlobal(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        static_cast<Registry *>(data)->drawsFrames = true;
}

void forgetGlobal(void *, wl_registry *, uint32_t)
{ }

void noteSynced(void *data, wl_callback *, uint32_t)
{
    static_cast<Registry *>(data)->synced = true;
}

// One round trip to the compositor, waited for no longer than deadline:
// wl_display_roundtrip() would wait for ever on one that is stopped, or only
// listening.
bool roundTrip(wl_display *display, Registry &registry, const QDeadlineTimer &deadline)
{
    static const wl_callback_listener syncListener = { noteSynced };
    const UniqueHandle<wl_callback, wl_callback_destroy> sync(wl_display_sync(display));
    wl_callback_add_listener(sync.get(), &syncListener, &registry);
    while (!registry.synced) {
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                return false;
        }
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        pollfd readable { wl_display_get_fd(display), POLLIN, 0 };
        const int ready = poll(&readable, 1, int(deadline.remainingTime()));
        if (ready <= 0) {
            wl_display_cancel_read(display);
            return false;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return false;
    }
    return true;
}

} // namespace

WindowSystem::QtChoice WindowSystem::qtChoice()
{
    // Qt 6.4 tries, in order: the platform asked for; else Wayland when the
    // session names a Wayland display or type, then X11 when there is a display.
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM").split(';').constFirst();
    if (!asked.isEmpty()) {
        if (asked.startsWith("wayland"))
            return QtChoice::Wayland;
        return asked.startsWith("xcb") ? QtChoice::X11 : QtChoice::Other;
    }
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        return QtChoice::Wayland;
    return qEnvironmentVariableIsSet("DISPLAY") ? QtChoice::X11 : QtChoice::Other;
}

WindowSystem::Compositor WindowSystem::askCompositor(std::chrono::milliseconds deadline)
{
    const QDeadlineTimer timer(deadline);
    const UniqueHandle<wl_display, wl_display_disconnect> display(wl_display_connect(nullptr));
    if (!display)
        return Compositor::Unreachable;
    const UniqueHandle<wl_registry, wl_registry_destroy> wlRegistry(wl_display_get_registry(display.get()));
    static const wl_registry_listener listener = { noteGlobal, forgetGlobal };
    Registry registry;
    wl_registry_add_listener(wlRegistry.get(), &listener, &registry);
    if (!roundTrip(display.get(), registry, timer))
        return Compositor::NoAnswer;
    return registry.drawsFrames ? Compositor::DrawsFrames : Compositor::DrawsNoFrames;
}

WindowSystem::Choice WindowSystem::choose(QtChoice qt, Compositor compositor, bool xwayland)
{
    if (qt != QtChoice::Wayland)
        return {};
    switch (compositor) {
    case Compositor::DrawsFrames:
    case Compositor::Unreachable: // Qt goes on to X11 by itself, where there is one
        return {};
    case Compositor::DrawsNoFrames:
    case Compositor::NoAnswer: // Qt would hang there too: XWayland serves where it can
        // XWayland first; should its display refuse the program, Wayland after all.
        if (xwayland)
            return { "xcb;wayland", false };
        return { {}, true };
    }
    return {};
}

WindowSystem::Choice WindowSystem::choose()
{
    const QtChoice qt = qtChoice();
    if (qt != QtChoice::Wayland)
        return {};
    // A compositor that started the program hands it a connection of its
    // own, which asking would use up: that compositor is taken as it comes,
    // and the window brings its own frame.
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return { {}, true };
    const Choice choice = choose(qt, askCompositor(), qEnvironmentVariableIsSet("DISPLAY"));
    if (choice.platform.startsWith("xcb"))
        qInfo("Varnoket: this Wayland compositor draws no window frames; showing the window through XWayland, "
              "where it does");
    else if (choice.ownFrame)
        qInfo("Varnoket: this Wayland compositor draws no window frames and has no XWayland; the window brings "
              "a title bar of its own");
    return choice;
}
