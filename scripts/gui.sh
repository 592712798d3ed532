#!/usr/bin/env bash
# Starts the service stand-in on loopback and the real program against it,
# with a data folder of its own (kept in $work between runs). On a desktop the
# window opens on it; without a display it runs under Xvfb.
set -euo pipefail
source "$(dirname "$0")/service.sh"
build=${1:-build}
bin="$build/bin"
work=${PARCELORA_GUI_DIR:-$build/gui-run}
mkdir -p "$work"
work=$(cd "$work" && pwd)

service_pid=
cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

start_service "$bin" "$work"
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
    echo "no display: running under Xvfb"
    xvfb-run -a -s "-screen 0 1280x800x24" "$bin/parcelora" "${@:2}"
fi
