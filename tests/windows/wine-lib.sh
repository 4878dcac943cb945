# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the tests that run the real varnoket.exe under Wine (through
# with-wine.sh --unix, in a namespace of isolated.sh's): the bundled site on
# nginx, a proxy beside it, and the user's Internet Settings in the registry.
# Sourced after smoke-lib.sh.

# A scratch folder of the script's own; at the end it goes, with the site
# and the program ($pid) if one still runs.
work=$(mktemp -d)
pid=""
cleanup() {
    stop_process "$pid"
    stop_site
    rm -rf "$work"
}
trap cleanup EXIT

# The site's address in the build (SITE_HOST), where nginx serves it.
site_port=${VARNOKET_SITE_PORT:-18080}
# A proxy that answers "via proxy" to whatever it is asked, and a PAC file
# naming it, on ports of their own.
proxy_port=$((site_port + 1))
pac_port=$((site_port + 2))
site_pid=""

# Serves site/ as scripts/site.sh does, with the proxy and the PAC file
# beside it; "refusing": nothing on the site's port.
start_site() { # [refusing]
    local runtime=$work/nginx listen=127.0.0.1:$site_port
    rm -rf "$runtime"
    mkdir -p "$runtime/server.d" "$runtime/http.d"
    [ "${1:-}" != refusing ] || listen=127.0.0.1:$((site_port + 3))
    "$VARNOKET_SOURCE_DIR/scripts/fill-template.sh" "$VARNOKET_SOURCE_DIR/site/nginx.conf.in" LISTEN="$listen" \
        SITE="$VARNOKET_SOURCE_DIR/site" ROOT="$VARNOKET_SOURCE_DIR/site/www" RUNTIME="$runtime" >"$runtime/nginx.conf"
    cat >"$runtime/http.d/proxy.conf" <<CONF
server { listen 127.0.0.1:$proxy_port; default_type text/plain; return 200 "via proxy"; }
server {
    listen 127.0.0.1:$pac_port;
    location = /proxy.pac {
        default_type application/x-ns-proxy-autoconfig;
        return 200 "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:$proxy_port\"; }";
    }
}
CONF
    local user=()
    [ "$(id -u)" -ne 0 ] || user=(-g "user root root;")
    nginx -e "$runtime/error.log" -p "$runtime" -c "$runtime/nginx.conf" "${user[@]}" >"$runtime/nginx.log" 2>&1 &
    site_pid=$!
    watch_log nginx "$runtime/error.log"
    "$VARNOKET_SOURCE_DIR/scripts/wait-for-site.sh" "127.0.0.1:$proxy_port" || fail "nginx did not start"
}
stop_site() {
    stop_process "$site_pid"
    site_pid=""
}

# The current user's Internet Options, as Internet Explorer's settings page
# writes them (Connections\DefaultConnectionSettings): flags (1 direct,
# 2 manual proxy, 4 PAC, 8 auto-detect), the proxy, the bypass list, the
# PAC file's address.
internet_settings() { # FLAGS PROXY BYPASS PAC
    local hex
    hex() { # the text's length as a DWORD, then its bytes
        printf '%08x' "${#1}" | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/'
        printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'
    }
    hex=$(printf '46000000%s%02x000000' 01000000 "$1")$(hex "$2")$(hex "$3")$(hex "$4")$(printf '%064d' 0)
    "$WINE" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections' \
        /v DefaultConnectionSettings /t REG_BINARY /d "$hex" /f >/dev/null 2>&1 || fail "could not write the Internet Settings"
}

# Runs varnoket.exe under Wine with the given arguments; its standard output
# in $work/out, its standard error in $work/err, its exit status in $status.
watch_log "standard error" "$work/err"
run_program() {
    status=0
    timeout 60 "$WINE" "$program" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" -ne 124 ] || fail "varnoket.exe $* did not end within 60 s"
}
