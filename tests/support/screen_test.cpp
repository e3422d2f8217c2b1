/*
 * Points the file search at the project's content and installs a recording audio engine for the
 * length of a test. The played and playCount queries read that engine's list of plays, so they
 * need SetUp to have run. TearDown removes the engine and restores the earlier paths.
 */
#include "support/screen_test.h"

#include <algorithm>
#include <cstdlib>

#include "engine/director.h"
#include "engine/files.h"

namespace velmora::testing {

std::vector<std::string> projectContentDirs() {
  const char* source = std::getenv("VELMORA_SOURCE_DIR");
  // Returns before the string below is built, since std::string must not be given a null pointer.
  if (!source) return {VELMORA_CONTENT_OUT};
  return {VELMORA_CONTENT_OUT, std::string(source) + "/content"};
}

void ScreenTest::SetUp() {
  ASSERT_NE(std::getenv("VELMORA_SOURCE_DIR"), nullptr) << "run through ctest, or set VELMORA_SOURCE_DIR";
  contentDirs = projectContentDirs();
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
  // Path and loop flag must match in the same play: a looped play of the path does not satisfy a
  // query with loop false.
  return std::any_of(sound->plays().begin(), sound->plays().end(),
                     [&](const engine::PlayedSound& p) { return p.path == path && p.loop == loop; });
}

int ScreenTest::playCount(const std::string& path) const {
  return static_cast<int>(std::count_if(sound->plays().begin(), sound->plays().end(),
                                        [&](const engine::PlayedSound& p) { return p.path == path; }));
}

engine::Size ScreenTest::visible() { return engine::Director::instance().getVisibleSize(); }

}  // namespace velmora::testing
