# Values fixed at build time. The defaults are development values; release builds pass their own
# with -D on the cmake command line. They reach the code through the generated build_settings.h.
# The server's base URL: in a development build the server on this machine (the desktop host runs
# its own and passes its address instead); in a release build (Release, MinSizeRel) the deployment's
# https address, where TLS ends at the load balancer (docs/server.md, "Deployment").
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(velmora_default_server_url "https://game.velmora.invalid/")
else()
  set(velmora_default_server_url "http://127.0.0.1:8080/")
endif()
set(VELMORA_SERVER_URL "${velmora_default_server_url}" CACHE STRING "Base URL of the game server (ends with /)")
include(${CMAKE_CURRENT_LIST_DIR}/CheckServerUrl.cmake)
velmora_check_server_url("${VELMORA_SERVER_URL}")
set(VELMORA_DB_PASSPHRASE "VelmoraDevelopmentPassphrase0001" CACHE STRING
    "Passphrase of the save database: 32 ASCII letters and digits")
set(VELMORA_ANALYTICS_APP_ID "1000" CACHE STRING "Analytics application id")
set(VELMORA_ANALYTICS_APP_KEY "0123456789abcdef0123456789abcdef" CACHE STRING "Analytics application key")
set(VELMORA_SUPPORT_MAIL "support@velmora.invalid" CACHE STRING "Support e-mail address")
set(VELMORA_SHARE_LINK_IOS "https://velmora.invalid/download/ios" CACHE STRING "First download link of the share texts")
set(VELMORA_SHARE_LINK_ANDROID "https://velmora.invalid/download/android" CACHE STRING "Second download link of the share texts")
set(VELMORA_JAVA_ACTIVITY_CLASS "org/velmora/game/VelmoraActivity" CACHE STRING "JNI path of the main activity class")
set(VELMORA_JAVA_SUPPORT_CLASS "org/velmora/game/PlatformSupport" CACHE STRING "JNI path of the platform-support class")
set(VELMORA_JAVA_ANALYTICS_CLASS "org/velmora/game/AnalyticsSupport" CACHE STRING "JNI path of the analytics bridge class")

# Build folders configured before the check still cache the old development default, which the
# check refuses; it was never a release value, so it is replaced by the current default.
if(VELMORA_DB_PASSPHRASE STREQUAL "velmora-dev-passphrase-0001")
  set(VELMORA_DB_PASSPHRASE "VelmoraDevelopmentPassphrase0001" CACHE STRING
      "Passphrase of the save database: 32 ASCII letters and digits" FORCE)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/CheckPassphrase.cmake)
velmora_check_passphrase("${VELMORA_DB_PASSPHRASE}")

set(VELMORA_MAX_ANSWER_BYTES "1048576" CACHE STRING
    "Largest server answer the game accepts, compressed or decoded, in bytes (real answers are a few hundred)")
if(NOT VELMORA_MAX_ANSWER_BYTES MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "VELMORA_MAX_ANSWER_BYTES must be a positive number of bytes")
endif()

set(VELMORA_HTTP_PROXY "" CACHE STRING
    "Proxy URL the game's https requests go through (empty: none; the environment's proxy variables are never read)")

set(VELMORA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${VELMORA_GENERATED_DIR}/velmora/build_settings.h @ONLY)
