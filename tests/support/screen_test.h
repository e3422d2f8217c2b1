// The base of the screen tests: a headless engine (EngineHarness) whose content is the project's
// own (the generated content folder, then the content sources), and a recording sound engine
// installed for the life of each test. The search paths and the sound engine are put back at the
// end, so no case leaves them to the next.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "support/harness.h"

namespace engine {
// A case run at a screen shape prints the shape ("768x1024"), not its bytes.
inline void PrintTo(const Size& size, std::ostream* out) {
  *out << int(size.width) << "x" << int(size.height);
}
}  // namespace engine

namespace velmora::testing {

// The four screen shapes a screen must read well on (3:4, 2:3, 9:16, 9:19.5), as frame sizes for
// parameterised cases, and the case name of each ("768x1024").
inline const engine::Size kScreenShapes[] = {{768, 1024}, {640, 960}, {720, 1280}, {1080, 2340}};
inline std::string screenShapeName(const ::testing::TestParamInfo<engine::Size>& shape) {
  return std::to_string(int(shape.param.width)) + "x" + std::to_string(int(shape.param.height));
}

// The project's content folders, generated first: what a screen test's Files search.
std::vector<std::string> projectContentDirs();

class ScreenTest : public ::testing::Test {
 protected:
  explicit ScreenTest(engine::Size frame = {640, 960}) : h(frame) {}
  void SetUp() override;
  void TearDown() override;

  // Whether a sound at `path` was started (with that loop flag, in the second form).
  bool played(const std::string& path) const;
  bool played(const std::string& path, bool loop) const;
  int playCount(const std::string& path) const;

  static engine::Size visible();

  EngineHarness h;
  std::shared_ptr<engine::RecordingAudioEngine> sound;
  std::vector<std::string> contentDirs;

 private:
  std::vector<std::string> previousSearchPaths_;
};

}  // namespace velmora::testing
