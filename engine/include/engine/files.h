// File access for content and saves.
//
// Content is found through search paths (the content folder first); the writable folder holds what
// the game writes (save file, preferences, screenshots). Its path always ends with '/'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Files {
 public:
  static Files& instance();

  void setSearchPaths(std::vector<std::string> paths);
  void addSearchPath(const std::string& path, bool front = false);
  const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }
  // The first existing file for a relative name under the search paths; an absolute path that
  // exists is returned as it is; "" when nothing is found.
  std::string fullPathForFilename(const std::string& name) const;

  void setWritablePath(std::string dir);  // adds the trailing '/'
  const std::string& getWritablePath() const { return writablePath_; }

  bool isFileExist(const std::string& nameOrPath) const;
  bool removeFile(const std::string& path) const;
  std::optional<std::vector<std::uint8_t>> readBytes(const std::string& nameOrPath) const;
  std::optional<std::string> readString(const std::string& nameOrPath) const;
  // Writes through a temporary file, fsync and rename, so the file is always old or new, whole.
  bool writeFileAtomically(const std::string& path, const std::string& data) const;

 private:
  std::vector<std::string> searchPaths_;
  std::string writablePath_ = "./";
};

}  // namespace engine
