# velmora_check_passphrase(VALUE): stops the configure step unless VALUE is a save passphrase the
# save file's key scheme takes whole: exactly 32 ASCII letters and digits.
# Also runs as a script: cmake -DVELMORA_DB_PASSPHRASE=... -P cmake/CheckPassphrase.cmake
function(velmora_check_passphrase value)
  string(LENGTH "${value}" length)
  if(NOT length EQUAL 32 OR NOT value MATCHES "^[A-Za-z0-9]+$")
    message(FATAL_ERROR "VELMORA_DB_PASSPHRASE must be exactly 32 ASCII letters and digits "
                        "(it has ${length} characters)")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  velmora_check_passphrase("${VELMORA_DB_PASSPHRASE}")
endif()
