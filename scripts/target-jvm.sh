#!/usr/bin/env bash
# A JVM for another processor, for the tests that start the game from Java there: Debian's OpenJDK
# 17 runtime for ARCH, unpacked into FOLDER/jvm (apt-get download and dpkg -x: the machine's own
# Java stays as it is), and FOLDER/jvm/java, which runs it under qemu-user.
#   scripts/target-jvm.sh ARCH FOLDER      ARCH: arm64 or armhf, FOLDER: the cross build's folder
# Needs the architecture known to apt (scripts/install-deps.sh ARCH). Does nothing when it is there.
set -euo pipefail
arch=$1
folder=$(realpath -m "$2")
case "$arch" in
  arm64) qemu=qemu-aarch64 ;;
  armhf) qemu=qemu-arm ;;
  *)
    echo "target-jvm: unknown architecture $arch (arm64, armhf)" >&2
    exit 2
    ;;
esac
jvm="$folder/jvm"
[ -x "$jvm/java" ] && exit 0
rm -rf "$jvm"
mkdir -p "$jvm/packages"
(cd "$jvm/packages" && apt-get download -q "openjdk-17-jre-headless:$arch" >/dev/null)
dpkg -x "$jvm"/packages/openjdk-17-jre-headless_*.deb "$jvm/root"
# The package's configuration lives in /etc, reached through absolute links that the kernel
# follows on the machine's own /etc (qemu -L redirects only what the emulated program opens): each
# link goes to the unpacked copy instead. The one left is the certificate store, the machine's own.
find "$jvm/root" -type l -lname '/etc/*' -print0 | while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  if [ -e "$jvm/root$target" ]; then ln -sfn "$jvm/root$target" "$link"; fi
done
home=$(echo "$jvm"/root/usr/lib/jvm/java-17-openjdk-*)
[ -x "$home/bin/java" ] || { echo "target-jvm: no java in $jvm/root" >&2; exit 1; }
printf '#!/bin/sh\n# The %s JVM of this build folder, under qemu-user (scripts/target-jvm.sh).\nexec %s %s "$@"\n' \
  "$arch" "$qemu" "'$home/bin/java'" >"$jvm/java.new"
chmod +x "$jvm/java.new"
mv "$jvm/java.new" "$jvm/java"
