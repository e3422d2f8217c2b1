/*
 * Prepares and clears the process-wide engine state that each game-state test runs on. SetUp
 * points the file, preferences and clock services at a temporary folder and a manual clock, and
 * TearDown detaches them before letting the folder go. In between, makeData builds a GameData
 * bound to a save file, and startGame puts that object through its three start-up calls in order.
 * The free functions handle raw bytes, so a test can look at or replace a save file without going
 * through the game.
 */
#include "test_support.h"

#include <engine/files.h>
#include <engine/preferences.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace velmora::testing {

void SaveTest::SetUp() {
  tempDir_ = std::make_unique<TempDir>("velmora-save");
  dir = tempDir_->path();
  engine::Files::instance().setWritablePath(dir.string());
  engine::Files::instance().setSearchPaths({VELMORA_TEST_CONTENT_DIR});
  engine::Preferences::instance().open((dir / "preferences.xml").string());
  clock = std::make_shared<engine::ManualClock>(1'766'000'000);
  engine::setWallClock(clock);
}

void SaveTest::TearDown() {
  // The frame's end, which hands back the creation references of objects made by create().
  engine::AutoreleasePool::current().drain();
  engine::setWallClock(nullptr);
  engine::Preferences::instance().close();
  engine::Files::instance().setSearchPaths({});
  // The folder goes last, because the preferences file closed above lies in it.
  tempDir_.reset();
}

engine::RefPtr<GameData> SaveTest::makeData(const std::string& path,
                                            const std::string& passphrase) {
  engine::RefPtr<GameData> data(new GameData());
  data->release();  // the RefPtr holds the only reference
  data->useSaveFile({path, passphrase, false});
  return data;
}

engine::RefPtr<GameData> SaveTest::startGame(const std::string& path,
                                             const std::string& passphrase) {
  auto data = makeData(path, passphrase);
  data->init_db();
  data->init();
  data->load_db();
  return data;
}

std::string SaveTest::copyFixture(const std::string& name, const std::string& as) {
  const std::filesystem::path target = dir / as;
  std::filesystem::copy_file(std::filesystem::path(VELMORA_TEST_SAVE_DIR) / name, target,
                             std::filesystem::copy_options::overwrite_existing);
  // copy_file carries over the permissions of the source, so a copy of a read-only fixture could
  // not be saved to without this.
  std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  return target.string();
}

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool contains(const std::vector<std::uint8_t>& haystack, const std::string& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

}  // namespace velmora::testing
