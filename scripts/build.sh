#!/usr/bin/env bash
# Configures (once) and builds one preset: scripts/build.sh [default|asan|libcxx|arm64|armhf]
# (the libcxx and armhf presets build the phone's library and the test programs only)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
dir=build
[ "$preset" = default ] || dir=build-$preset
if [ ! -f "$dir/build.ninja" ]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset" -j "$(nproc)"
