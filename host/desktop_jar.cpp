/*
 * Resolves the build's VELMORA_HOST_JAR against codeFolder(); a build without that macro returns
 * an empty string.
 */
#include <filesystem>

#include "locations.h"

namespace host {

namespace fs = std::filesystem;

std::string desktopJar() {
#ifdef VELMORA_HOST_JAR
  const std::string base = codeFolder();
  if (base.empty()) return "";
  const fs::path jar = fs::path(base) / VELMORA_HOST_JAR;
  // With the error_code overloads a failed lookup ends in an empty string instead of an exception.
  std::error_code ec;
  if (fs::is_regular_file(jar, ec)) return fs::weakly_canonical(jar, ec).string();
#endif
  return "";
}

}  // namespace host
