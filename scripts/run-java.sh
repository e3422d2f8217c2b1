#!/usr/bin/env bash
# The game started from Java, as a phone starts it: a plain `java` runs the desktop jar's launcher,
# which loads libvelmora-desktop.so (the phone's game with the desktop host's loop) with
# System.loadLibrary and enters the game through its native entry.
# Takes the host's options (see README), e.g. scripts/run-java.sh --tour --headless.
#   VELMORA_BUILD_DIR  a build folder to use as it is (nothing is installed or built then);
#                      without it, this installs what is missing and builds build/ first
#   JAVA               the java command (default: java from the PATH)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${VELMORA_BUILD_DIR:-}" ]; then
  (cd "$root" && ./scripts/install-deps.sh && ./scripts/build.sh default) >&2
  build="$root/build"
else
  build="$VELMORA_BUILD_DIR"
fi
jar="$build/java/velmora-desktop.jar"
for f in "$jar" "$build/lib/libvelmora-desktop.so"; do
  if [ ! -f "$f" ]; then
    echo "run-java: $f is missing (build the default preset)" >&2
    exit 1
  fi
done
# -Xrs: SIGINT and SIGTERM stay the game's, which ends its loop as closing the window does.
exec "${JAVA:-java}" -Xrs -Djava.library.path="$build/lib" -cp "$jar" org.velmora.game.DesktopLauncher "$@"
