// Shared set-up of the audio tests: a headless engine, and a content folder in its temporary
// writable folder holding empty files at the sound paths the game uses, found through Files.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/files.h"
#include "support/harness.h"

namespace velmora::testing {

class AudioContent {
 public:
  // Creates every file of `paths` below a fresh content folder and puts it first in the search paths.
  AudioContent(const EngineHarness& harness, const std::vector<std::string>& paths)
      : root_(harness.writableDir() / "content"), previous_(engine::Files::instance().getSearchPaths()) {
    for (const auto& path : paths) {
      const auto file = root_ / path;
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file) << "sound";
    }
    engine::Files::instance().setSearchPaths({root_.string() + "/"});
  }
  ~AudioContent() { engine::Files::instance().setSearchPaths(previous_); }
  AudioContent(const AudioContent&) = delete;
  AudioContent& operator=(const AudioContent&) = delete;

  void remove(const std::string& path) { std::filesystem::remove(root_ / path); }

 private:
  std::filesystem::path root_;
  std::vector<std::string> previous_;
};

}  // namespace velmora::testing
