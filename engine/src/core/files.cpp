/*
 * Finds files by name along an ordered list of folders, reads them whole, and replaces files in
 * one step. Reads go through fullPathForFilename, where the first folder holding a regular file of
 * that name wins and an absolute path skips the list. Removing and writing take the path as given.
 * Failures come back as an empty string, nullopt or false.
 */
#include "engine/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine {

namespace fs = std::filesystem;

Files& Files::instance() {
  static Files files;
  return files;
}

void Files::setSearchPaths(std::vector<std::string> paths) {
  searchPaths_.clear();
  for (auto& p : paths) addSearchPath(p);
}

void Files::addSearchPath(const std::string& path, bool front) {
  std::string p = path;
  // Lookups join folder and name directly, so the slash must be there. An empty entry stays empty
  // and resolves names against the current directory.
  if (!p.empty() && p.back() != '/') p += '/';
  if (front) {
    searchPaths_.insert(searchPaths_.begin(), p);
  } else {
    searchPaths_.push_back(p);
  }
}

std::string Files::fullPathForFilename(const std::string& name) const {
  if (name.empty()) return "";
  std::error_code ec;
  if (name.front() == '/') return fs::is_regular_file(name, ec) ? name : "";
  for (const auto& dir : searchPaths_) {
    std::string candidate = dir + name;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return "";
}

void Files::setWritablePath(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  writablePath_ = std::move(dir);
}

bool Files::isFileExist(const std::string& nameOrPath) const { return !fullPathForFilename(nameOrPath).empty(); }

bool Files::removeFile(const std::string& path) const {
  std::error_code ec;
  // False also when there was nothing to remove.
  return fs::remove(path, ec);
}

std::optional<std::vector<std::uint8_t>> Files::readBytes(const std::string& nameOrPath) const {
  const std::string full = fullPathForFilename(nameOrPath);
  if (full.empty()) return std::nullopt;
  std::ifstream in(full, std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file gives an empty vector, distinct from the nullopt of a missing one.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> Files::readString(const std::string& nameOrPath) const {
  const std::string full = fullPathForFilename(nameOrPath);
  if (full.empty()) return std::nullopt;
  std::ifstream in(full, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool Files::writeFileAtomically(const std::string& path, const std::string& data) const {
  // The temporary file sits beside the target so that the rename stays on one filesystem and swaps
  // old for new in a single step.
  const std::string temp = path + ".tmp";
  // Owner only: the writable folder holds the player's data (the preferences keep the sign-up answer).
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < data.size()) {
    // A write may take only part of the data, so the loop carries on from what has been accepted.
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    written += std::size_t(n);
  }
  // The data must reach the disk before the rename, or a power cut could leave the new name on an
  // incomplete file.
  const bool synced = ::fsync(fd) == 0;
  // The close stands first so that it runs even when the sync failed; the rename happens only if
  // both succeeded, and otherwise the old file stays.
  if (::close(fd) != 0 || !synced || std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  const std::string dir = fs::path(path).parent_path().string();
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  // The new file is already in place, so failing to open or sync the folder does not count as a
  // failed write.
  return true;
}

}  // namespace engine
