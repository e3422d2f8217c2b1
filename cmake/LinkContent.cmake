# cmake -DFROM=<native content> -DTO=<build>/content -P LinkContent.cmake
# Links each entry of a native build's content folder into this build's content folder (which is
# also CMake's binary folder of content/, so it cannot be one link), so that the libraries and
# programs of a build that makes no content find it next to their own folder like any other.
file(GLOB entries RELATIVE ${FROM} ${FROM}/*)
file(MAKE_DIRECTORY ${TO})
foreach(entry ${entries})
  if(entry MATCHES "^(CMakeFiles|CTestTestfile\\.cmake|cmake_install\\.cmake|Makefile)$")
    continue()
  endif()
  if(NOT EXISTS ${TO}/${entry} OR IS_SYMLINK ${TO}/${entry})
    file(REMOVE ${TO}/${entry})
    file(CREATE_LINK ${FROM}/${entry} ${TO}/${entry} SYMBOLIC)
  endif()
endforeach()
