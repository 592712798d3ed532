#!/usr/bin/env bash
# Renders the main window and the dialogs under Xvfb into docs/screenshots/,
# against the service stand-in on loopback, with settings and data of their
# own. Usage: scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/service.sh"
cd "$(dirname "$0")/.."
build=${1:-build}
bin="$build/bin"
out=docs/screenshots

work=$(mktemp -d)
service_pid=
cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_service "$bin" "$work"

isolate_session "$work"
export LC_ALL=C.UTF-8 TZ=UTC
echo 'PROFILE=Studio PC' | write_config "$work"

# The device that takes the key of the transfer below.
peer=("$bin/parcelora-cli" --api-url "$base/api/v1/" --data-dir "$work/peer")
peer_id=$("${peer[@]}" register | sed -n 's/^DEVICE //p')

# The service knows the devices of the sample history, and the peer.
devices='['
for d in "dev-laptop|Laptop|Ann|windows" "dev-phone|Galaxy S|Ann|android" \
         "dev-mac|MacBook Pro|Ben|osx" "dev-office|Office PC|Carla|windows" \
         "dev-tablet|Galaxy Tab|Ben|android" "dev-studio|Studio iMac|Eve|osx" \
         "dev-desk|Desk PC|Frank|windows" \
         "$peer_id|Surface Go|Dana|windows"; do
    IFS='|' read -r id name profile os <<< "$d"
    devices+="{\"device_id\":\"$id\",\"device_name\":\"$name\",\"profile_name\":\"$profile\","
    devices+="\"os_type\":\"$os\",\"has_pushid\":true,\"profile_url\":\"\"},"
done
devices="${devices%,}]"
curl -sf -X POST "$base/control/script" -H 'Content-Type: application/json' \
    -d "{\"path\":\"/api/v1/friend/search\",\"repeat_last\":true,\"responses\":[{\"body\":{\"device\":$devices}}]}" \
    > /dev/null

# What the dialogs list.
samples="$work/Holiday"
mkdir -p "$samples/Photos"
head -c 2400000 /dev/zero > "$samples/Photos/beach.jpg"
head -c 1800000 /dev/zero > "$samples/Photos/sunset.jpg"
printf 'Packing list\n' > "$samples/packing list.txt"
head -c 5300000 /dev/zero > "$samples/trip video.mp4"
head -c 420000 /dev/zero > "$samples/itinerary.pdf"

# What a transfer sends: enough files for its card to be seen running, with
# pictures among them for the card's thumbnail.
album="$work/Scanned Notes"
mkdir -p "$album/pages"
python3 - "$album/pages" <<'PY'
import struct, sys, zlib
def png(path, top, bottom, w=320, h=240):
    rows = b''.join(b'\0' + bytes(tuple(t + (b - t) * y // h for t, b in zip(top, bottom))) * w
                    for y in range(h))
    chunk = lambda kind, data: (struct.pack('>I', len(data)) + kind + data
                                + struct.pack('>I', zlib.crc32(kind + data)))
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n'
                  + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                  + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
for i in range(1, 8001):
    if i % 200 == 1:
        png(f'{sys.argv[1]}/page {i:04}.png', (244, 162, 97), (42, 157, 143))
    else:
        open(f'{sys.argv[1]}/page {i:04}.txt', 'w').write(f'Notes, page {i}\n')
PY

mkdir -p "$out"
xvfb-run -a -s "-screen 0 1280x800x24" "$bin/parcelora-screenshots" "$out" "$samples" \
    "$album" -- "${peer[@]}" receive "{key}" --dir "$work/peer-inbox"
ls -l "$out"
