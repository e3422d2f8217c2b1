# Cross build for 32-bit ARM Linux (armv7, hard float) with Debian's cross toolchain
# (g++-arm-linux-gnueabihf) and the armhf libraries of Debian's multiarch -dev packages
# (scripts/install-deps.sh armhf). The test programs run under qemu-user, which finds the armhf
# loader and libraries in their multiarch folders of this system. Used by the armhf preset
# (scripts/test.sh armhf).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# A 64-bit time_t (and file offsets, which glibc requires with it): a 32-bit one ends in January
# 2038, within the life of a save file (engine/src/core/clock.cpp insists). Android's 32-bit ABI
# has no such choice: its time_t stays 32 bits (docs/android.md).
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
# CTest and the test discovery run the target's programs through this.
find_program(VELMORA_QEMU qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMORA_QEMU})

# pkg-config answers with the armhf .pc files only.
set(PKG_CONFIG_EXECUTABLE arm-linux-gnueabihf-pkg-config CACHE FILEPATH "pkg-config for armhf")
# Libraries and headers come from the multiarch folders of the system, programs from the build
# machine (javac, lame, the font files).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
