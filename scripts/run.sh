#!/usr/bin/env bash
# Installs what is needed, builds the programs and shows the main job against
# the local stand-in of the service. "run.sh gui [ARGS]" starts the program
# itself against the stand-in instead (ARGS go to the program).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${PARCELORA_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARCELORA_BUILD_TESTS=ON
if [ "${1:-}" = gui ]; then
    cmake --build "$build" --parallel "$(nproc)" --target parcelora parcelora-testservice
    bash scripts/gui.sh "$build" "${@:2}"
    exit
fi
cmake --build "$build" --parallel "$(nproc)" --target parcelora-cli parcelora-testservice
bash scripts/demo.sh "$build"
