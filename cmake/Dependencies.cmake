# System libraries from Debian's packages (scripts/install-deps.sh installs them), each found once
# here, at the top, so every folder sees the same imported target under the same name:
#   PkgConfig::SDL2 SDL2_TTF SDL2_MIXER PNG PUGIXML CURL SQLITE3 LZ4 MICROHTTPD LIBPQ CAIRO
#   OpenSSL::Crypto, RapidJSON (RAPIDJSON_INCLUDE_DIRS), box2d::box2d,
#   JNI::JNI JNI::JVM and UseJava (cmake/Jdk.cmake),
#   GTest::gtest, benchmark::benchmark (optional), Threads::Threads.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(VELMORA_LIBCXX)
  # Debian's GoogleTest archives are built with GCC's C++ library; a libc++ build compiles the
  # sources Debian ships beside them (googletest's own CMake project).
  if(VELMORA_BUILD_TESTS)
    find_path(VELMORA_GOOGLETEST_SOURCE CMakeLists.txt PATHS /usr/src/googletest NO_DEFAULT_PATH REQUIRED)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${VELMORA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    # googletest's project defines the GTest:: names itself.
  endif()
else()
  find_package(GTest REQUIRED)
endif()
find_package(benchmark QUIET)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
if(CMAKE_CROSSCOMPILING)
  # libpq-dev is for one architecture at a time: the target's libpq5 with the build machine's
  # headers of the same version (they hold no processor-dependent definitions).
  find_library(VELMORA_CROSS_LIBPQ NAMES libpq.so.5 REQUIRED)
  find_path(VELMORA_CROSS_LIBPQ_INCLUDE libpq-fe.h PATH_SUFFIXES postgresql REQUIRED)
  add_library(PkgConfig::LIBPQ IMPORTED INTERFACE)
  set_target_properties(PkgConfig::LIBPQ PROPERTIES INTERFACE_LINK_LIBRARIES ${VELMORA_CROSS_LIBPQ}
    INTERFACE_INCLUDE_DIRECTORIES ${VELMORA_CROSS_LIBPQ_INCLUDE})
else()
  pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
endif()
# Cairo draws the content and the contact sheets on the build machine only (tools/artgen,
# tools/shotsheet): a cross build has neither.
if(NOT CMAKE_CROSSCOMPILING)
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft freetype2)
endif()
# A phone's library carries the third-party libraries it can inside it: the ARM builds link those
# of which Debian ships position-independent static archives whose code calls nothing that
# Android's C library lacks (LZ4, pugixml); the rest ship beside it (scripts/package-phone.sh).
# libcrypto's archive would bring glibc's secure_getenv, ucontext and System V shared memory into
# the library (PhoneLibrary.EveryUndefinedSymbolIsOneThePhoneOffers); SQLite's, libpng's and
# libcurl's are not position-independent. SDL2 and its two companions stay shared on purpose:
# SDL's Java side loads libSDL2.so itself and binds its own natives there.
option(VELMORA_PHONE_STATIC "Link LZ4 and pugixml from their static archives" OFF)
if(VELMORA_PHONE_STATIC)
  foreach(module LZ4:liblz4.a PUGIXML:libpugixml.a)
    string(REPLACE ":" ";" module ${module})
    list(GET module 0 name)
    list(GET module 1 archive)
    find_library(VELMORA_${name}_ARCHIVE ${archive} REQUIRED)
    set_property(TARGET PkgConfig::${name} PROPERTY INTERFACE_LINK_LIBRARIES ${VELMORA_${name}_ARCHIVE})
    set_property(TARGET PkgConfig::${name} PROPERTY INTERFACE_LINK_DIRECTORIES "")
    set_property(TARGET PkgConfig::${name} PROPERTY INTERFACE_LINK_OPTIONS "")
  endforeach()
endif()
# A folder configured before with a static libcrypto holds its archive.
foreach(cached OPENSSL_CRYPTO_LIBRARY OPENSSL_SSL_LIBRARY)
  if(${cached} MATCHES "\\.a$")
    unset(${cached} CACHE)
  endif()
endforeach()
find_package(OpenSSL REQUIRED)
find_package(RapidJSON REQUIRED)
find_package(box2d REQUIRED CONFIG)

include(${CMAKE_CURRENT_LIST_DIR}/Jdk.cmake)
include(UseJava)
