#!/usr/bin/env bash
# Starts the service stand-in on loopback and the real program against it,
# with a data folder of its own (kept in $work between runs). On a desktop the
# window opens on it; without a display it runs on an X server of its own.
# Ctrl+C in the terminal reaches the program alone: it stops and records its
# transfers and ends, and the script then stops the stand-in and the server.
set -euo pipefail
source "$(dirname "$0")/service.sh"
build=${1:-build}
bin="$build/bin"
work=${PARCELORA_GUI_DIR:-$build/gui-run}
mkdir -p "$work"
work=$(cd "$work" && pwd)

service_pid=
xvfb_pid=
cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

# start_xserver: an X server in a session of its own, out of the terminal's
# reach (it would end at Ctrl+C, before the program could record anything),
# on a free display it names once it takes clients; access by a cookie of
# this run only. Sets DISPLAY, XAUTHORITY and $xvfb_pid.
start_xserver() {
    local auth="$work/Xauthority" fifo="$work/xserver.display" cookie number=
    rm -f "$auth" "$fifo"
    (umask 077 && : > "$auth")
    cookie=$(mcookie)
    # The server takes every cookie of its file, whatever display it names;
    # its own number is known only once it runs.
    xauth -q -f "$auth" add ":$$" MIT-MAGIC-COOKIE-1 "$cookie"
    mkfifo "$fifo"
    setsid Xvfb -displayfd 3 -auth "$auth" -nolisten tcp -screen 0 1280x800x24 \
        3> "$fifo" > "$work/xserver.log" 2>&1 &
    xvfb_pid=$!
    # The server writes its number when it is ready, or closes the pipe
    # when it fails.
    read -r -t 60 number < "$fifo" || true
    rm -f "$fifo"
    if [ -z "$number" ]; then
        echo "the X server did not start:" >&2
        cat "$work/xserver.log" >&2
        return 1
    fi
    xauth -q -f "$auth" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
    export DISPLAY=":$number" XAUTHORITY="$auth"
}

# The stand-in in a process group of its own: Ctrl+C is for the program
# alone, and the stand-in serves it until the program has ended.
set -m
start_service "$bin" "$work"
set +m
echo "service stand-in listening at $base"

# The program's own folders, and its settings pointed at the stand-in: no
# request leaves the machine.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime" PARCELORA_REGISTRY_ROOT="$work/registry"
mkdir -p "$XDG_RUNTIME_DIR" "$work/inbox"
chmod 700 "$XDG_RUNTIME_DIR"
config="$XDG_DATA_HOME/Tolquin/Parcelora/config"
mkdir -p "$config"
touch "$config/config.ini"
set_key() {
    local key=$1 value=$2
    grep -q "^\[General\]" "$config/config.ini" || printf '[General]\n' >> "$config/config.ini"
    sed -i "/^$key=/d" "$config/config.ini"
    sed -i "/^\[General\]/a $key=$value" "$config/config.ini"
}
while IFS='=' read -r key value; do
    set_key "$key" "$value"
done < <(service_settings)
grep -q "^RECVPATH=" "$config/config.ini" || set_key RECVPATH "$work/inbox"

echo "starting $bin/parcelora (data in $XDG_DATA_HOME, received files in $work/inbox)"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$bin/parcelora" "${@:2}"
else
    start_xserver
    echo "no display: running on the X server $DISPLAY (Xvfb)"
    "$bin/parcelora" "${@:2}"
fi
