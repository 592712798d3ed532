#!/usr/bin/env bash
# Starts the service stand-in on loopback and drives the core through the
# command-line driver.
set -euo pipefail
source "$(dirname "$0")/service.sh"
build=${1:-build}
bin="$build/bin"

work=$(mktemp -d)
service_pid=
sender_pid=
cleanup() {
    [ -n "$sender_pid" ] && kill "$sender_pid" 2>/dev/null || true
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_service "$bin" "$work"
echo "service stand-in listening at $base"

api=(--api-url "$base/api/v1/" --push-url "$base/push/v1/")
cli=("$bin/parcelora-cli" "${api[@]}" --data-dir "$work/cli")

echo
echo '$ parcelora-cli request echo '"'"'{"hello":"world"}'"'"
"${cli[@]}" request echo '{"hello":"world"}'

# The main job: one process sends a folder by key, another receives it. The
# sample's empty sub-folder shows what does not travel.
sample="$work/Holiday"
mkdir -p "$sample/photos" "$sample/empty folder"
printf 'Packing list\n- towels\n' > "$sample/list.txt"
head -c 300000 /dev/urandom > "$sample/photos/beach.jpg"
head -c 50000 /dev/urandom > "$sample/photos/sunset.jpg"
printf 'Bonjour, été 2024\n' > "$sample/Crème brûlée – récit.txt"
inbox="$work/inbox"

echo
echo "\$ parcelora-cli --data-dir sender send $sample"
"$bin/parcelora-cli" "${api[@]}" --data-dir "$work/sender" send "$sample" \
    > "$work/send.out" 2> "$work/send.err" &
sender_pid=$!
key=
for _ in $(seq 1 300); do
    key=$(sed -n 's/^KEY \([0-9]\{6\}\)$/\1/p' "$work/send.out" 2>/dev/null | head -n 1)
    [ -n "$key" ] && break
    if ! kill -0 "$sender_pid" 2>/dev/null; then
        cat "$work/send.out" "$work/send.err" >&2
        exit 1
    fi
    sleep 0.1
done
[ -n "$key" ] || { echo "the sender got no key" >&2; exit 1; }
echo "KEY $key"

echo
echo "\$ parcelora-cli --data-dir receiver receive $key --dir $inbox"
"$bin/parcelora-cli" "${api[@]}" --data-dir "$work/receiver" receive "$key" --dir "$inbox"
wait "$sender_pid"
sender_pid=
echo "sender finished"

# Files travel, each under its path in the folder: a sub-folder with no file
# in it has nothing to send and stays behind. (A selected folder that is
# itself empty does travel, holding one empty ".empty" file.)
echo
echo "\$ diff -r --exclude='empty folder' $sample $inbox/Holiday"
diff -r --exclude='empty folder' "$sample" "$inbox/Holiday"
if [ -e "$inbox/Holiday/empty folder" ]; then
    echo "the empty sub-folder arrived, yet it holds nothing to send" >&2
    exit 1
fi
echo "every file arrived byte-identical; the empty sub-folder \"empty folder\" does not travel."
echo "the received folder:"
(cd "$inbox" && find Holiday | sort)
