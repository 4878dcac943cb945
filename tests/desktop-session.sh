#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command as a desktop would start it: a home folder and runtime folder
# of its own, a session bus of its own (unless --no-bus), and none of the
# caller's proxy or desktop settings. Whatever the machine has installed (an
# autolaunching dbus-x11, an AT-SPI bus, a desktop session), the command sees
# the same world. Exits with the command's code.
set -euo pipefail

bus=yes
if [ "${1:-}" = --no-bus ]; then
    bus=no
    shift
fi

session=$(mktemp -d "${TMPDIR:-/tmp}/varnoket-session.XXXXXX")
# What the command left running may still write there for a moment (a
# compositor's shader cache): the folder goes all the same, and its removal
# never fails the command.
remove_session() {
    rm -rf "$session" 2>/dev/null || { sleep 1; rm -rf "$session" 2>/dev/null; } || true
}
trap remove_session EXIT
mkdir -p "$session/home" "$session/runtime" "$session/cache"
chmod 0700 "$session/runtime"

unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY XAUTHORITY SESSION_MANAGER \
    DESKTOP_SESSION XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP XDG_SESSION_TYPE \
    GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION KDE_SESSION_VERSION \
    http_proxy https_proxy ftp_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY FTP_PROXY ALL_PROXY NO_PROXY \
    XDG_CONFIG_DIRS XDG_DATA_DIRS
export HOME=$session/home XDG_RUNTIME_DIR=$session/runtime XDG_CACHE_HOME=$session/cache
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share

status=0
if [ "$bus" = yes ]; then
    dbus-run-session -- "$@" || status=$?
else
    "$@" || status=$?
fi
exit "$status"
