#!/usr/bin/env bash
# Start-up benchmark (not a test): the time from starting the program to its
# main window shown and painted, and to its device list filled, with a data
# folder holding 100,000 history entries and 2,000 known devices, and the
# resident memory once it idles. Runs offscreen against the service stand-in
# on loopback. Usage: bench/startup.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/service.sh
build=${1:-build}
bin="$build/bin"
entries=${PARCELORA_BENCH_ENTRIES:-100000}
devices=${PARCELORA_BENCH_DEVICES:-2000}

work=$(mktemp -d)
service_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
start_service "$bin" "$work"

isolate_session "$work"
export QT_QPA_PLATFORM=offscreen
data="$XDG_DATA_HOME/Tolquin/Parcelora"
mkdir -p "$data/history"
printf 'FILELOG=true\nDESKDISCOVERFLAG=false\n' | write_config "$work"

# The program makes its schema on a first start; then the rows go in.
"$bin/parcelora" --console & program_pid=$!
for _ in $(seq 1 300); do
    [ -S "$XDG_RUNTIME_DIR/parcelorashowOn" ] && break
    sleep 0.05
done
kill -TERM "$program_pid"; wait "$program_pid" || true; program_pid=
rm -rf "$data/log"
now=$(date +%s)
sqlite3 "$data/history/history.DB" <<SQL
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $devices)
INSERT INTO PEERDEVTABLENAME (DEVID, DEVNAME, PROFILE, OSTYPE, HASPUSHID, LASTUPDATETIME)
SELECT printf('dev-%05d', i), printf('Desk %d', i), printf('User %d', i), 'Windows', 1, $now - i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $entries)
INSERT INTO MAIN (TYPE, TIME, RESULT, RECEIVED, EXPENDED, FILECOUNT, TRANSCOUNT, FILESIZE,
                  TRANSSIZE, PEERDEV, RECVPATH, COMMENT, HIDE)
SELECT i % 3, $now - i * 60, 0, 1, 0, 1, 1, 1000, 1000, printf('dev-%05d', i % $devices + 1), '',
       'entry ' || i, 0 FROM n;
INSERT INTO FILE (NAME, PATH, FILESIZE, TRANSSIZE, RESULT, MAINID)
SELECT 'file.txt', '/x/file.txt', 1000, 1000, 5, ID FROM MAIN;
COMMIT;
SQL

# Each step is timed from the start when its log line is first seen: the
# window shown, its first paint, and the device list filled behind it.
start=$(date +%s%N)
"$bin/parcelora" & program_pid=$!
report() {
    local line=$1 label=$2 seen=
    for _ in $(seq 1 6000); do
        if grep -q "$line" "$data"/log/*.log 2>/dev/null; then
            seen=$(date +%s%N)
            break
        fi
        sleep 0.01
    done
    [ -n "$seen" ] || { echo "never logged: $line" >&2; exit 1; }
    echo "start-up to $label: $(( (seen - start) / 1000000 )) ms" \
         "($entries history entries, $devices devices)"
}
report "main window shown" "the main window shown"
report "main window painted" "its first paint"
report "device list loaded" "the device list filled"
# Idle: the start-up's requests have been answered.
sleep 3
echo "idle resident memory: $(awk '/VmRSS/ {printf "%.1f MiB", $2 / 1024}' /proc/$program_pid/status)"
