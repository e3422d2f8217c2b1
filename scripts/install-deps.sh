#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, run and benchmark.
# Idempotent: only packages that are missing are installed. Runs as root, or through sudo.
set -euo pipefail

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
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
