#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test in parallel.
#   scripts/test.sh          normal build (build/)
#   scripts/test.sh asan     AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/)
#   scripts/test.sh libcxx   clang with LLVM's C++ library, as a phone's toolchain builds
#                            (build-libcxx/): the phone's library and the tests that need no JVM
#                            of the engine and the game (the subset is in the README)
#   scripts/test.sh arm64    64-bit ARM cross build (build-arm64/), its tests run under qemu-user,
#                            the Java-first games and the library's JNI tests on an arm64 JVM
#   scripts/test.sh armhf    32-bit ARM cross build (build-armhf/): the phone's library and the
#                            libcxx subset of tests, run under qemu-user
# The builds other than the normal one read the content of the normal build, made first when
# missing.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
case "$preset" in
  default | asan) ./scripts/install-deps.sh ;;
  libcxx | arm64 | armhf) ./scripts/install-deps.sh "$preset" ;;
  *)
    echo "test.sh: unknown preset $preset (default, asan, libcxx, arm64, armhf)" >&2
    exit 2
    ;;
esac
case "$preset" in
  libcxx | arm64 | armhf)
    if [ ! -f build/content/art.stamp ]; then
      [ -f build/build.ninja ] || cmake --preset default >/dev/null
      cmake --build build --target content -j "$(nproc)"
    fi
    ;;
esac
# The arm64 suite also starts the game from Java, on Debian's arm64 JVM under qemu-user.
if [ "$preset" = arm64 ]; then ./scripts/target-jvm.sh arm64 build-arm64; fi
./scripts/build.sh "$preset"
ctest --preset "$preset" -j "$(nproc)"
