#!/usr/bin/env bash
# The run command: installs what is missing, builds, and starts the game.
# Arguments are passed to the game (see README). Without a display it plays the tour headless.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh default
if [ -x build/bin/velmora ]; then
  exec build/bin/velmora "$@"
fi
echo "run: built every target; the programs are in build/bin:"
ls build/bin
