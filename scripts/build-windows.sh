#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Varnoket for 64-bit Windows on Debian 12, from Debian's packages
# alone, and writes dist/varnoket-VERSION-win64.zip (a folder holding
# varnoket.exe, its DLLs and plugins) and the NSIS installer
# dist/varnoket-VERSION-win64-setup.exe.
#
# Debian has no Qt or curl for MinGW: they are cross-built once from Debian's
# own source packages (the same versions as the machine's Qt and curl, whose
# tools the cross-build uses) into a cache outside the tree, and reused while
# those versions stand.
#
# Usage: scripts/build-windows.sh [--libraries-only] [--no-package] [--build-dir DIR] [--output DIR]
#   --libraries-only  only cross-build Qt and curl into the cache
#   --no-package      build the program (and its tests) but write nothing to dist/
# Environment: VARNOKET_WINDOWS_CACHE (the cache; default
# ${XDG_CACHE_HOME:-$HOME/.cache}/varnoket-windows), VARNOKET_JOBS (build jobs;
# default the processors, at most 8).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
tree=$(pwd)

libraries_only=false
package=true
build=build-windows
output=dist
while [ $# -gt 0 ]; do
    case "$1" in
    --libraries-only) libraries_only=true; shift ;;
    --no-package) package=false; shift ;;
    --build-dir) build=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    *) echo "usage: $0 [--libraries-only] [--no-package] [--build-dir DIR] [--output DIR]" >&2; exit 2 ;;
    esac
done

jobs=${VARNOKET_JOBS:-$(nproc)}
[ "$jobs" -le 8 ] || jobs=8
cache=${VARNOKET_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnoket-windows}
toolchain=$tree/cmake/mingw-w64-x86_64.cmake
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

scripts/install-deps.sh

# The version of a Debian source package that built an installed package.
source_version() {
    dpkg-query -W -f='${source:Version}' "$1"
}

# apt-get source needs deb-src entries: they are the machine's own deb
# entries with the other type, so that they name the archive it already uses.
ensure_deb_src() {
    if apt-get source --print-uris "$1" >/dev/null 2>&1; then
        return
    fi
    local list=/etc/apt/sources.list.d/varnoket-deb-src.sources
    echo "Adding deb-src entries for the machine's deb entries: $list"
    {
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            # Paragraph by paragraph: each stanza of type deb, retyped.
            awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types:[ \t]*deb[ \t]*(\n|$)/ { sub(/Types:[ \t]*deb[ \t]*/, "Types: deb-src"); print }' \
                /etc/apt/sources.list.d/debian.sources
        fi
        if [ -f /etc/apt/sources.list ]; then
            # The one-line style, converted to stanzas.
            sed -n -e 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) \([^ ]*\) \(.*\)/Types: deb-src\nURIs: \2\nSuites: \3\nComponents: \4\n/p' \
                /etc/apt/sources.list
        fi
    } | $sudo tee "$list" >/dev/null
    $sudo apt-get update
}

# Unpacks Debian's source package NAME at VERSION into the cache (once) and
# prints the folder it is in.
fetch_source() {
    local name=$1 version=$2
    local place=$cache/src/$name-$version
    if [ ! -f "$place/.unpacked" ]; then
        ensure_deb_src "$name=$version" >&2
        rm -rf "$place"
        mkdir -p "$place"
        (cd "$place" && apt-get source --only-source "$name=$version" >&2)
        touch "$place/.unpacked"
    fi
    find "$place" -mindepth 1 -maxdepth 1 -type d -print -quit
}

# Cross-builds a CMake project from Debian's source package NAME at VERSION
# into the cache's prefix NAME-VERSION, unless a build with the same options
# is there already. The remaining arguments are CMake's options.
# Prints the prefix.
cross_build() {
    local name=$1 version=$2
    shift 2
    local prefix=$cache/$name-$version
    local stamp="$version $*"
    if [ -f "$prefix/.varnoket-stamp" ] && [ "$(cat "$prefix/.varnoket-stamp")" = "$stamp" ]; then
        echo "$prefix"
        return
    fi
    local source work started
    source=$(fetch_source "$name" "$version")
    work=$cache/work/$name-$version
    started=$(date +%s)
    echo "Cross-building $name $version for Windows ($jobs jobs)" >&2
    rm -rf "$work" "$prefix"
    cmake -S "$source" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release "$@" >&2
    cmake --build "$work" --parallel "$jobs" >&2
    cmake --install "$work" >&2
    rm -rf "$work"
    printf '%s' "$stamp" >"$prefix/.varnoket-stamp"
    echo "Cross-built $name $version in $(($(date +%s) - started)) s" >&2
    echo "$prefix"
}

# Qt: Core, Gui, Widgets and Test (Network for the tests' servers), with the
# libraries it bundles. The +dfsg tarball lacks wintab, hence no tablet events.
qt_prefix=$(cross_build qt6-base "$(source_version qt6-base-dev)" \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON \
    -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_openssl=OFF)

# curl: the library alone (libcurl.dll), TLS through Windows' own Schannel,
# nothing else.
curl_prefix=$(cross_build curl "$(source_version libcurl4-openssl-dev)" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DCURL_USE_GSSAPI=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON)

echo "Qt for Windows: $qt_prefix"
echo "curl for Windows: $curl_prefix"
$libraries_only && exit 0

started=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVARNOKET_WINDOWS_PREFIX="$qt_prefix;$curl_prefix" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"
echo "Built the program for Windows in $(($(date +%s) - started)) s"
$package || exit 0

version=$(sed -n 's/^set(VARNOKET_VERSION_TEXT "\(.*\)")$/\1/p' CMakeLists.txt)
name=varnoket-$version-win64
mkdir -p "$output"
output=$(cd "$output" && pwd)
folder=$output/$name
rm -rf "$folder"
mkdir -p "$folder"

# Where the DLLs the program needs come from; the others are Windows' own.
mingw_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
dll_places=("$qt_prefix/bin" "$curl_prefix/bin" "$mingw_runtime" /usr/x86_64-w64-mingw32/lib)

# Copies the DLLs FILE imports that are not Windows' own, and theirs.
copy_imports() {
    local dll place
    for dll in $(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'); do
        [ -f "$folder/$dll" ] && continue
        for place in "${dll_places[@]}"; do
            if [ -f "$place/$dll" ]; then
                cp "$place/$dll" "$folder/"
                copy_imports "$folder/$dll"
                break
            fi
        done
    done
}

cp "$build/varnoket.exe" "$folder/"
# libcurl, which the program loads when a report first needs it.
cp "$curl_prefix"/bin/*.dll "$folder/"
# Qt's plugins: the Windows platform and the native widget style.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
    mkdir -p "$folder/$(dirname "$plugin")"
    cp "$qt_prefix/plugins/$plugin" "$folder/$plugin"
done
for file in "$folder"/varnoket.exe "$folder"/*.dll "$folder"/*/*.dll; do
    copy_imports "$file"
done
x86_64-w64-mingw32-strip --strip-unneeded "$folder"/*.exe "$folder"/*.dll "$folder"/*/*.dll

rm -f "$output/$name.zip"
(cd "$output" && cmake -E tar cf "$name.zip" --format=zip "$name")
makensis -V2 -DVERSION="$version" -DFILEVERSION="$(sed -n 's/^project(varnoket VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)" \
    -DSOURCE="$folder" -DOUTFILE="$output/$name-setup.exe" -DICON="$tree/res/icons/varnoket.ico" \
    packaging/windows/varnoket.nsi
rm -rf "$folder"
echo "built $output/$name.zip ($(stat -c %s "$output/$name.zip") bytes)"
echo "built $output/$name-setup.exe ($(stat -c %s "$output/$name-setup.exe") bytes)"
