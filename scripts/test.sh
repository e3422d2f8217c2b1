#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test in parallel.
#   scripts/test.sh          normal build (build/)
#   scripts/test.sh asan     AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/)
#   scripts/test.sh arm64    64-bit ARM cross build (build-arm64/), its tests run under qemu-user;
#                            it reads the content of the normal build, made first when missing
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
if [ "$preset" = arm64 ]; then
  ./scripts/install-deps.sh arm64
  if [ ! -f build/content/art.stamp ]; then
    [ -f build/build.ninja ] || cmake --preset default >/dev/null
    cmake --build build --target content -j "$(nproc)"
  fi
else
  ./scripts/install-deps.sh
fi
./scripts/build.sh "$preset"
ctest --preset "$preset" -j "$(nproc)"
