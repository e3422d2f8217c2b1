#include "locations.h"

#include <SDL.h>
#include <stdlib.h>

#include <filesystem>

namespace host {

namespace fs = std::filesystem;

namespace {
std::string g_codeFolder;
}  // namespace

std::string codeFolder() {
  if (!g_codeFolder.empty()) return g_codeFolder;
  char* base = SDL_GetBasePath();
  if (!base) return "";
  std::string folder(base);
  SDL_free(base);
  return folder;
}

void setCodeFolder(const std::string& folder) { g_codeFolder = folder; }

std::vector<std::string> buildContentDirs() {
  std::vector<std::string> dirs;
  const std::string base = codeFolder();
  if (base.empty()) return dirs;
  const fs::path bin(base);
  std::error_code ec;
  // The source tree's content/ sits next to the build folder, or where the build was configured
  // from when the build folder lives elsewhere.
  std::vector<fs::path> candidates = {bin / ".." / "content", bin / ".." / ".." / "content"};
#ifdef VELMORA_HOST_SOURCE_CONTENT
  if (!fs::is_directory(candidates[1], ec)) candidates.emplace_back(VELMORA_HOST_SOURCE_CONTENT);
#endif
  for (const fs::path& p : candidates) {
    if (fs::is_directory(p, ec)) dirs.push_back(fs::weakly_canonical(p, ec).string() + "/");
  }
  return dirs;
}

std::string makeTemporaryFolder() {
  std::error_code ec;
  // mkdtemp overwrites the six X's in place, so the string must be writable and afterwards holds
  // the new folder's name.
  std::string pattern = (fs::temp_directory_path(ec) / "velmora-tour-XXXXXX").string();
  if (ec || !::mkdtemp(pattern.data())) return "";
  return pattern;
}

}  // namespace host
