# Cross build for 64-bit ARM Linux with Debian's cross toolchain (g++-aarch64-linux-gnu) and the
# arm64 libraries of Debian's multiarch -dev packages (scripts/install-deps.sh arm64). The test
# programs run under qemu-user, which finds the arm64 loader and libraries in their multiarch
# folders of this system. Used by the arm64 preset (scripts/test.sh arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# CTest and the test discovery run the target's programs through this.
find_program(VELMORA_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMORA_QEMU})

# pkg-config answers with the arm64 .pc files only.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
# Libraries and headers come from the multiarch folders of the system, programs from the build
# machine (javac, lame, the font files).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
