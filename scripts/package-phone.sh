#!/usr/bin/env bash
# What ships beside the phone's library, laid out as an APK's lib/<abi>/ folder:
#   scripts/package-phone.sh arm64-v8a      from build-arm64/ (scripts/test.sh arm64 builds it)
#   scripts/package-phone.sh armeabi-v7a    from build-armhf/ (scripts/test.sh armhf)
# Makes <build>/phone/lib/<abi>/: libvelmora.so, stripped, and every library it needs that a phone
# does not offer, copied from the target's multiarch folders under an unversioned name
# (libSDL2-2.0.so.0 becomes libSDL2.so: soname and NEEDED entries rewritten with patchelf), and
# <build>/phone/symbols/<abi>/libvelmora.so.debug, the library's symbols (and debug information,
# when built with -g), which carry the same build id. Then checks that every NEEDED entry of every library there is in the folder or
# offered by the phone, that none has text relocations, and that the ids match.
#   scripts/package-phone.sh --check ABI    only the checks, on the folder made before
set -euo pipefail
cd "$(dirname "$0")/.."
check_only=0
if [ "${1:-}" = --check ]; then
  check_only=1
  shift
fi
abi=${1:-}
case "$abi" in
  arm64-v8a) build=build-arm64 triple=aarch64-linux-gnu ;;
  armeabi-v7a) build=build-armhf triple=arm-linux-gnueabihf ;;
  *)
    echo "package-phone: unknown ABI '$abi' (arm64-v8a, armeabi-v7a)" >&2
    exit 2
    ;;
esac
out=$build/phone
lib=$out/lib/$abi
symbols=$out/symbols/$abi

# What Android offers an app besides what the app ships.
platform=(libc.so libm.so libdl.so liblog.so libandroid.so libEGL.so libGLESv2.so libOpenSLES.so libaaudio.so)
# glibc's libraries are the phone's C library: each NEEDED name of glibc's becomes bionic's; the
# dynamic loader is no library there.
bionic_name() {
  case "$1" in
    libc.so.6 | libpthread.so.0 | librt.so.1 | libresolv.so.2) echo libc.so ;;
    libm.so.6) echo libm.so ;;
    libdl.so.2) echo libdl.so ;;
    ld-linux-*) echo "" ;;
    *) return 1 ;;
  esac
}
# libSDL2-2.0.so.0 -> libSDL2.so, libdb-5.3.so -> libdb.so, libz.so.1 -> libz.so
unversioned() { sed -E 's/(-[0-9]+(\.[0-9]+)*)?\.so(\..*)?$/.so/' <<<"$1"; }
needed() { "$triple-readelf" -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'; }
build_id() { "$triple-readelf" -n "$1" | sed -n 's/.*Build ID: *//p'; }
# In the target's multiarch folders, or one level below (a library's own RUNPATH, as PulseAudio's).
find_library() {
  for dir in "/usr/lib/$triple" "/lib/$triple"; do
    if [ -e "$dir/$1" ]; then
      echo "$dir/$1"
      return
    fi
  done
  local below
  below=$(find "/usr/lib/$triple" -mindepth 2 -maxdepth 2 -name "$1" -print -quit)
  [ -n "$below" ] && echo "$below"
}

package() {
[ -f "$build/lib/libvelmora.so" ] || { echo "package-phone: no $build/lib/libvelmora.so" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$lib" "$symbols"
# The library, stripped, and its debug symbols beside the package.
cp "$build/lib/libvelmora.so" "$lib/"
"$triple-objcopy" --only-keep-debug "$lib/libvelmora.so" "$symbols/libvelmora.so.debug"
"$triple-strip" --strip-unneeded "$lib/libvelmora.so"
"$triple-objcopy" --add-gnu-debuglink="$symbols/libvelmora.so.debug" "$lib/libvelmora.so"

# Each library in the folder gets what it needs, until nothing new comes in.
queue=(libvelmora.so)
while [ ${#queue[@]} -gt 0 ]; do
  file=$lib/${queue[0]}
  queue=("${queue[@]:1}")
  for name in $(needed "$file"); do
    if phone=$(bionic_name "$name"); then
      if [ -z "$phone" ]; then
        patchelf --remove-needed "$name" "$file"
      else
        patchelf --replace-needed "$name" "$phone" "$file"
      fi
      continue
    fi
    shipped=$(unversioned "$name")
    if [ ! -e "$lib/$shipped" ]; then
      source=$(find_library "$name")
      [ -n "$source" ] || { echo "package-phone: $name (needed by ${file##*/}) not found" >&2; exit 1; }
      cp -L "$source" "$lib/$shipped"
      chmod u+w "$lib/$shipped"
      "$triple-strip" --strip-unneeded "$lib/$shipped"
      patchelf --set-soname "$shipped" "$lib/$shipped"
      patchelf --remove-rpath "$lib/$shipped"
      queue+=("$shipped")
    fi
    [ "$shipped" = "$name" ] || patchelf --replace-needed "$name" "$shipped" "$file"
  done
done

}

[ $check_only -eq 1 ] || package

# The checks.
[ -f "$lib/libvelmora.so" ] || { echo "package-phone: nothing packaged in $lib" >&2; exit 1; }
status=0
for file in "$lib"/*.so; do
  for name in $(needed "$file"); do
    if [ ! -e "$lib/$name" ] && [[ ! " ${platform[*]} " =~ " $name " ]]; then
      echo "package-phone: ${file##*/} needs $name, which is neither in $lib nor offered by the phone" >&2
      status=1
    fi
  done
  # Android refuses libraries that patch their own code when loaded (API 23 on).
  if "$triple-readelf" -d "$file" | grep -q TEXTREL; then
    echo "package-phone: ${file##*/} has text relocations" >&2
    status=1
  fi
done
if "$triple-readelf" -S "$lib/libvelmora.so" | grep -q '\.debug_info'; then
  echo "package-phone: libvelmora.so keeps its debug information" >&2
  status=1
fi
# The function names a crash report is read with (and, in a build with -g, the lines).
if ! "$triple-readelf" -S "$symbols/libvelmora.so.debug" | grep -q '\.symtab'; then
  echo "package-phone: libvelmora.so.debug holds no symbol table" >&2
  status=1
fi
if "$triple-readelf" -S "$lib/libvelmora.so" | grep -q '\.symtab'; then
  echo "package-phone: libvelmora.so keeps its symbol table" >&2
  status=1
fi
id=$(build_id "$lib/libvelmora.so")
if [ -z "$id" ] || [ "$id" != "$(build_id "$symbols/libvelmora.so.debug")" ]; then
  echo "package-phone: the build ids of libvelmora.so and its debug symbols differ ('$id')" >&2
  status=1
fi
count=$(ls "$lib" | wc -l)
size=$(du -sm "$lib" | cut -f1)
echo "package-phone: $lib: $count libraries, $size MB; libvelmora.so build id $id"
[ $status -eq 0 ] && echo "package-phone: every NEEDED entry is in the folder or offered by the phone"
exit $status
