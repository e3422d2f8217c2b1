// A fresh folder under the system's temporary folder, removed with everything in it at the end.
// Its name is unique (mkdtemp), so tests of one process and of parallel processes never share one.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::testing {

class TempDir {
 public:
  // `prefix` starts the folder's name ("velmora-save" gives velmora-save-XXXXXX).
  explicit TempDir(const std::string& prefix = "velmora-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
};

}  // namespace velmora::testing
