/*
 * Search paths are tried in order, and the first whose fonts folder holds a match decides the
 * result, before any system font compiled in.
 */
#include "fonts.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/files.h"

namespace host {

std::string findDefaultFontPath() {
  namespace fs = std::filesystem;
  for (const std::string& root : engine::Files::instance().getSearchPaths()) {
    std::error_code ec;
    const fs::path dir = fs::path(root) / "fonts";
    // The error_code overload makes a missing folder a skip, not an exception.
    if (!fs::is_directory(dir, ec)) continue;
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      const auto ext = entry.path().extension();
      if (ext == ".ttf" || ext == ".otf") found.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the choice repeatable.
    std::sort(found.begin(), found.end());
    if (!found.empty()) return found.front().string();
  }
#ifdef VELMORA_HOST_SYSTEM_FONT
  if (std::error_code ec; fs::exists(VELMORA_HOST_SYSTEM_FONT, ec)) return VELMORA_HOST_SYSTEM_FONT;
#endif
  return "";
}

}  // namespace host
