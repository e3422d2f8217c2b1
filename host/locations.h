// Where the host finds what the build made and where it may write.
#pragma once

#include <string>
#include <vector>

namespace host {

// The build's content folders, relative to the program (<build>/bin/velmora), or to the library
// (<build>/lib/libvelmora.so) once setCodeFolder named its folder: <build>/content, then the source
// tree's content/, each ending in '/'.
std::vector<std::string> buildContentDirs();

// The folder the host's code was loaded from, when that is a library's rather than the program's
// (a Java runtime started the process).
void setCodeFolder(const std::string& folder);
// The folder of the host's code: the program's (<build>/bin), or the library's (<build>/lib), each
// ending in '/'; "" when SDL cannot tell.
std::string codeFolder();

// The desktop jar next to the program; "" when the build has none or it is missing
// (desktop_jar.cpp, the desktop host's).
std::string desktopJar();

// A new, empty folder under the system's temporary folder ("velmora-tour-XXXXXX"); "" when none
// can be made.
std::string makeTemporaryFolder();

}  // namespace host
