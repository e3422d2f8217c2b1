// A temporary content folder for content and widget tests: files written by the test, the folder
// made the only search path, and the picture caches emptied, for the life of the fixture.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/atlas.h"
#include "engine/capture.h"
#include "engine/files.h"
#include "engine/texture.h"
#include "support/temp_dir.h"

namespace velmora::testing {

class ContentFolder {
 public:
  ContentFolder() {
    saved_ = engine::Files::instance().getSearchPaths();
    engine::Files::instance().setSearchPaths({path() + "/"});
    clearCaches();
  }
  ~ContentFolder() {
    clearCaches();
    engine::Files::instance().setSearchPaths(saved_);
  }
  ContentFolder(const ContentFolder&) = delete;
  ContentFolder& operator=(const ContentFolder&) = delete;

  const std::filesystem::path& dir() const { return dir_.path(); }
  std::string path() const { return dir_.path().string(); }

  void write(const std::string& relative, const std::string& text) const {
    const auto full = dir_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << text;
  }

  // An opaque picture of one colour.
  void writePicture(const std::string& relative, int width, int height) const {
    const auto full = dir_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4, 200);
    engine::writePng(full.string(), width, height, rgba);
  }

  // Copies a file from outside (the test font) into the folder.
  void copyIn(const std::string& from, const std::string& relative) const {
    const auto full = dir_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::filesystem::copy_file(from, full, std::filesystem::copy_options::overwrite_existing);
  }

 private:
  static void clearCaches() {
    engine::SpriteFrameCache::instance().removeAll();
    engine::TextureCache::instance().removeAll();
  }

  TempDir dir_{"velmora-content"};
  std::vector<std::string> saved_;
};

// One atlas entry: a frame name and its rectangle.
struct AtlasEntry {
  std::string name;
  int x, y, w, h;
};

inline std::string atlasPlist(const std::string& sheet, const std::vector<AtlasEntry>& frames) {
  std::string xml = "<plist version=\"1.0\"><dict><key>texture</key><string>" + sheet +
                    "</string><key>frames</key><dict>";
  for (const auto& f : frames)
    xml += "<key>" + f.name + "</key><dict><key>x</key><integer>" + std::to_string(f.x) +
           "</integer><key>y</key><integer>" + std::to_string(f.y) + "</integer><key>w</key><integer>" +
           std::to_string(f.w) + "</integer><key>h</key><integer>" + std::to_string(f.h) + "</integer></dict>";
  return xml + "</dict></dict></plist>";
}

}  // namespace velmora::testing
