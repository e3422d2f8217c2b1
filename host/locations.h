// Where the host finds what the build made and where it may write.
#pragma once

#include <string>
#include <vector>

namespace host {

// The build's content folders, relative to the program (<build>/bin/velmora): <build>/content,
// then the source tree's content/, each ending in '/'.
std::vector<std::string> buildContentDirs();

// The desktop jar next to the program; "" when the build has none or it is missing.
std::string desktopJar();

// A new, empty folder under the system's temporary folder ("velmora-tour-XXXXXX"); "" when none
// can be made.
std::string makeTemporaryFolder();

}  // namespace host
