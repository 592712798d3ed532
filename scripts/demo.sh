#!/usr/bin/env bash
# Starts the service stand-in on loopback and drives the core through the
# command-line driver.
set -euo pipefail
build=${1:-build}
bin="$build/bin"

work=$(mktemp -d)
service_pid=
cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$bin/parcelora-testservice" > "$work/service.out" 2> "$work/service.err" &
service_pid=$!

# The service prints its base URL once it listens.
for _ in $(seq 1 300); do
    base=$(head -n 1 "$work/service.out" 2>/dev/null || true)
    [ -n "$base" ] && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
        cat "$work/service.err" >&2
        exit 1
    fi
    sleep 0.1
done
[ -n "$base" ] || { echo "the service did not start" >&2; exit 1; }
echo "service stand-in listening at $base"

cli=("$bin/parcelora-cli" --api-url "$base/api/v1/" --push-url "$base/push/v1/" --data-dir "$work/cli")

echo
echo '$ parcelora-cli request echo '"'"'{"hello":"world"}'"'"
"${cli[@]}" request echo '{"hello":"world"}'
