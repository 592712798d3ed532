#!/usr/bin/env bash
# Installs every Debian package the build, the program and the test suite need.
# Safe to run again: packages already present are not fetched a second time.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config git
    # libraries
    qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5svg5-dev qttools5-dev-tools qttools5-dev
    libcurl4-openssl-dev libssl-dev libmicrohttpd-dev libjsoncpp-dev liburiparser-dev
    libboost-locale-dev libboost-regex-dev libboost-filesystem-dev libboost-system-dev
    libboost-date-time-dev zlib1g-dev
    # a fast checksum of the bytes a receive writes
    libxxhash-dev
    # QR codes of the waiting dialog
    libqrencode-dev
    # fonts placed beside the program
    fonts-roboto-unhinted fonts-nanum fonts-noto-cjk
    # tests and their real peers
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth nginx-core tinyproxy curl sqlite3
    procps ca-certificates
    # a tray on the tests' own X display
    libxcb1-dev
    # a private message bus for the stand-ins on the session and system buses
    dbus-daemon
    # decoding the QR codes the dialogs draw
    zbar-tools
    # checking the installed desktop entry
    desktop-file-utils
    # hosts of their own for the direct-route tests (network namespaces)
    iproute2
    # a FAT file system of the tests' own: an image mounted through FUSE
    dosfstools fusefat
    # holding a program at a chosen system call
    strace
    # the sample pictures of scripts/screenshots.sh
    python3
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]}" >&2
    echo "run this script as root to install them" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"

# The packaged web and proxy servers are only run by the tests, on their own
# ports and configurations; the system-wide instances are not needed.
for svc in nginx tinyproxy; do
    if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet "$svc" 2>/dev/null; then
        systemctl stop "$svc" || true
    fi
done
