// The font the host's own text (overlays, demo) uses.
#pragma once

#include <string>

namespace host {

// The first .ttf or .otf in a "fonts" folder of the content search paths, else the font the build
// found on this system; "" when there is none.
std::string findDefaultFontPath();

}  // namespace host
