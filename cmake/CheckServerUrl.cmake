# velmora_check_server_url(VALUE): stops the configure step unless VALUE is a base URL the game may
# send its member credentials and transfer passwords to: https://, or plain http:// only to a
# loopback host (127.x.x.x, localhost, [::1]), the development server on the same machine; and
# ending with "/". The game's HTTP client refuses plain http to any other host as well.
# Also runs as a script: cmake -DVELMORA_SERVER_URL=... -P cmake/CheckServerUrl.cmake
function(velmora_check_server_url value)
  if(NOT value MATCHES "/$")
    message(FATAL_ERROR "VELMORA_SERVER_URL must end with / (it is '${value}')")
  endif()
  if(value MATCHES "^https://[^/]+/")
    return()
  endif()
  if(NOT value MATCHES "^http://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])(:[0-9]+)?/")
    message(FATAL_ERROR "VELMORA_SERVER_URL must be an https:// URL; plain http:// is only for a server on "
                        "this machine (127.0.0.1, localhost, [::1]); it is '${value}'")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  velmora_check_server_url("${VELMORA_SERVER_URL}")
endif()
