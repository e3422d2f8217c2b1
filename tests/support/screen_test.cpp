/*
 * Replaces the engine's global search paths and sound engine around each test, and answers
 * questions about sounds by scanning the recorder's list of plays.
 */
#include "support/screen_test.h"

#include <algorithm>
#include <cstdlib>

#include "engine/director.h"
#include "engine/files.h"
#include "support/source_dir.h"

namespace velmora::testing {

std::vector<std::string> projectContentDirs() { return {VELMORA_CONTENT_OUT, sourceDir() + "/content"}; }

void ScreenTest::SetUp() {
  contentDirs = projectContentDirs();
  // Read before the next line replaces them, because TearDown can only put back what was saved
  // here.
  previousSearchPaths_ = engine::Files::instance().getSearchPaths();
  engine::Files::instance().setSearchPaths(contentDirs);
  sound = std::make_shared<engine::RecordingAudioEngine>(&engine::Director::instance().getTaskQueue());
  engine::setAudioEngine(sound);
}

void ScreenTest::TearDown() {
  engine::setAudioEngine(nullptr);
  engine::Files::instance().setSearchPaths(previousSearchPaths_);
}

bool ScreenTest::played(const std::string& path) const { return playCount(path) > 0; }

bool ScreenTest::played(const std::string& path, bool loop) const {
  return std::any_of(sound->plays().begin(), sound->plays().end(),
                     [&](const engine::PlayedSound& p) { return p.path == path && p.loop == loop; });
}

// Counts exact path matches whatever their loop flag, so the one-argument played() is true for
// looped and single plays alike.
int ScreenTest::playCount(const std::string& path) const {
  return static_cast<int>(std::count_if(sound->plays().begin(), sound->plays().end(),
                                        [&](const engine::PlayedSound& p) { return p.path == path; }));
}

engine::Size ScreenTest::visible() { return engine::Director::instance().getVisibleSize(); }

}  // namespace velmora::testing
