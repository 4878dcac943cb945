// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowSystem.h"

#include "UniqueHandle.h"

#include <QByteArray>
#include <QtGlobal>

#include <wayland-client.h>

#include <cstring>

namespace {

// Where Qt 6.4 goes by itself: the platform asked for, else the session's
// type, except on GNOME, where it keeps to XWayland.
bool goesToWayland()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return platform.startsWith("wayland");
    if (qgetenv("XDG_SESSION_TYPE") != "wayland")
        return false;
    const QByteArray desktop = (qgetenv("XDG_CURRENT_DESKTOP") + qgetenv("XDG_SESSION_DESKTOP")).toLower();
    return !desktop.contains("gnome");
}

void noteGlobal(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        *static_cast<bool *>(data) = true;
}

void forgetGlobal(void *, wl_registry *, uint32_t)
{ }

} // namespace

bool WindowSystem::compositorDrawsFrames()
{
    const UniqueHandle<wl_display, wl_display_disconnect> display(wl_display_connect(nullptr));
    if (!display)
        return true;
    const UniqueHandle<wl_registry, wl_registry_destroy> registry(wl_display_get_registry(display.get()));
    static const wl_registry_listener listener = { noteGlobal, forgetGlobal };
    bool drawsFrames = false;
    wl_registry_add_listener(registry.get(), &listener, &drawsFrames);
    if (wl_display_roundtrip(display.get()) < 0)
        return true;
    return drawsFrames;
}

void WindowSystem::choose()
{
    if (!goesToWayland() || qEnvironmentVariableIsEmpty("DISPLAY") || compositorDrawsFrames())
        return;
    qInfo("Varnoket: this Wayland compositor draws no window frames; showing the window through XWayland, "
          "where it does");
    qputenv("QT_QPA_PLATFORM", "xcb");
}
