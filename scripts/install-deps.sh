#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, run and benchmark.
# Idempotent: only packages that are missing are installed. Runs as root, or through sudo.
#   scripts/install-deps.sh          the desktop build's packages
#   scripts/install-deps.sh arm64    those too, and the 64-bit ARM cross toolchain, the libraries
#                                    for arm64 (Debian's multiarch -dev packages) and qemu-user
#   scripts/install-deps.sh armhf    the same for 32-bit ARM (armv7, hard float)
#   scripts/install-deps.sh libcxx   those of the desktop build, and LLVM's C++ library (libc++),
#                                    the C++ library a phone's toolchain builds with
# The ARM packages (about 250 MB each) are installed only when asked, so the default path stays light.
set -euo pipefail
arch=${1:-}

packages=(
  # toolchain (clang builds the sanitizer suite and the fuzz targets)
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev
  # the code's layout (.clang-format)
  clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev wrk
  # engine: window, drawing, fonts, sound, physics, network, content
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libpng-dev libbox2d-dev
  libcurl4-openssl-dev rapidjson-dev libpugixml-dev
  # game: save file and payloads
  libsqlite3-dev libssl-dev liblz4-dev
  # server (PostgreSQL: the client library for the store, the database itself for its tests)
  libmicrohttpd-dev libpq-dev postgresql
  # the deployment test: a TLS-terminating load balancer in front of two servers
  nginx
  # Java side of the platform bridge
  openjdk-17-jdk-headless
  # content pipeline: pictures, sounds, fonts
  libcairo2-dev lame fonts-motoya-l-maruberi
  # contact sheets of the screenshots (docs/screens)
  imagemagick
  # headless window for screenshots of the real window path
  xvfb xauth
)

# The libraries the ARM build links, for the foreign architecture. SDL2_mixer's MIDI library needs
# a JACK client library; the jackd1 one matches the desktop's. libpq-dev cannot be installed for two
# architectures at once, so the ARM build takes the library (libpq5) and the desktop's headers.
cross_libraries=(
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libjack-dev libpng-dev libbox2d-dev
  libcurl4-openssl-dev libpugixml-dev libsqlite3-dev libssl-dev liblz4-dev libmicrohttpd-dev libpq5
  libgtest-dev libgmock-dev
)
case "$arch" in
  "") ;;
  libcxx)
    packages+=(libc++-dev libc++abi-dev)
    arch=""
    ;;
  arm64)
    packages+=(g++-aarch64-linux-gnu qemu-user patchelf)
    for p in "${cross_libraries[@]}"; do packages+=("$p:$arch"); done
    ;;
  armhf)
    packages+=(g++-arm-linux-gnueabihf qemu-user patchelf)
    for p in "${cross_libraries[@]}"; do packages+=("$p:$arch"); done
    ;;
  *)
    echo "install-deps: unknown choice $arch (arm64, armhf, libcxx)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [ -n "$arch" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  $SUDO dpkg --add-architecture "$arch"
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
