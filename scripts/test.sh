#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${PARCELORA_BUILD_DIR:-build}
jobs=$(nproc)

# CI keeps the build free of warnings; a user's compiler may warn about more,
# so only CI turns them into errors.
werror=OFF
if [ "${CI:-}" = true ]; then
    werror=ON
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARCELORA_BUILD_TESTS=ON \
    -DPARCELORA_WERROR="$werror"
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600
