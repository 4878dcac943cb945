#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under Wine (64-bit) in a Wine prefix of its own,
# made for this run and removed after it, with a home of its own and Wine's
# Latin fonts in C:\windows\Fonts (the prefix has none of its own; Chinese
# comes from the machine's fonts through fontconfig).
#
# The prefix's wineserver is started here, so in the network namespace this
# script runs in: Wine opens a program's sockets in its server's namespace,
# and lists the links of that namespace alone.
#
# Usage: with-wine.sh [--dll-path DIR]... [--locale NAME] [--unix] COMMAND [ARGUMENT...]
#   --dll-path DIR  a folder of DLLs the program loads (Qt's, curl's, MinGW's)
#   --locale NAME   Windows in the language of this glibc locale (zh_CN.UTF-8):
#                   Wine takes it from LANG, and only when the machine has
#                   that locale, so it is compiled for this run alone
#   --unix          COMMAND is a Linux command (a test script) to run with
#                   the prefix made; it finds Wine in $WINE, and its server in
#                   $WINESERVER
# Exits with the command's code. In CI (CI=true) a machine without Wine
# fails; anywhere else it skips (77).
set -euo pipefail

dll_path=""
locale=""
unix=false
while [ $# -gt 0 ]; do
    case "$1" in
    --dll-path) dll_path="$dll_path${dll_path:+;}Z:${2//\//\\}"; shift 2 ;;
    --locale) locale=$2; shift 2 ;;
    --unix) unix=true; shift ;;
    *) break ;;
    esac
done

export WINE=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
if [ ! -x "$WINE" ]; then
    echo "Wine is not installed (scripts/install-deps.sh installs it)"
    [ "${CI:-}" = true ] && exit 1
    exit 77
fi

wine_dir=$(mktemp -d "${TMPDIR:-/tmp}/varnoket-wine.XXXXXX")
finish() {
    # The prefix's server and whatever it still serves, then the prefix.
    "$WINESERVER" -k 2>/dev/null || true
    rm -rf "$wine_dir"
}
trap finish EXIT
export WINEPREFIX=$wine_dir/prefix HOME=$wine_dir/home
# Wine's first start offers to download Mono and Gecko: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=${WINEDEBUG:--all}
[ -z "$dll_path" ] || export WINEPATH=$dll_path
mkdir -p "$HOME"
# The environment Wine runs in (set for the commands alone: this shell has
# no such locale).
in_locale=(env)
if [ -n "$locale" ]; then
    mkdir "$wine_dir/locales"
    localedef -i "${locale%%.*}" -f "${locale#*.}" "$wine_dir/locales/$locale" 2>/dev/null || true
    [ -d "$wine_dir/locales/$locale" ] || { echo "cannot compile the locale $locale"; exit 1; }
    in_locale=(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LOCPATH="$wine_dir/locales" LANG="$locale")
fi

timeout 120 "${in_locale[@]}" "$WINE" wineboot --init >"$wine_dir/wineboot.log" 2>&1 || {
    echo "Wine could not make its prefix:"
    cat "$wine_dir/wineboot.log"
    exit 1
}
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
# Wine leaves Qt's variables (QT_*) out of the environment a program gets
# from the Unix one: they go into the user's environment in the registry,
# which every program started in the prefix reads.
qt_variables=$(env | grep '^QT_[A-Za-z0-9_]*=' || true)
if [ -n "$qt_variables" ]; then
    {
        printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Environment]\r\n'
        while IFS='=' read -r name value; do
            value=${value//\\/\\\\}
            printf '"%s"="%s"\r\n' "$name" "${value//\"/\\\"}"
        done <<<"$qt_variables"
    } >"$wine_dir/environment.reg"
    "$WINE" reg import "$wine_dir/environment.reg" >/dev/null 2>&1 || { echo "Wine could not take Qt's variables"; exit 1; }
fi

status=0
if $unix; then
    "${in_locale[@]}" "$@" || status=$?
else
    "${in_locale[@]}" "$WINE" "$@" || status=$?
fi
exit "$status"
