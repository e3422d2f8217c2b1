// Shared set-up of the game-state tests: a temporary writable folder, the test content folder
// (fixture seed list and unit catalogue under data2/), a preferences file of its own and a
// manual wall clock.
#pragma once

#include "data/GameData.h"

#include <engine/clock.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace velmora::testing {

inline constexpr const char* kFixturePassphrase = "0123456789abcdefghijKLMNOPQRSTuv";

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A GameData that uses `path` (default: the writable folder's "hdb") and `passphrase`
  // (default: the build's). Not the process singleton.
  engine::RefPtr<GameData> makeData(const std::string& path = "",
                                    const std::string& passphrase = "");
  // A GameData with init_db, init and load_db run, as getInstance does.
  engine::RefPtr<GameData> startGame(const std::string& path = "",
                                     const std::string& passphrase = "");
  std::string hdbPath() const { return (dir / "hdb").string(); }
  // Copies a reference save file into the temporary folder and returns its new path.
  std::string copyFixture(const std::string& name, const std::string& as);

  std::filesystem::path dir;
  std::shared_ptr<engine::ManualClock> clock;

 private:
  std::unique_ptr<TempDir> tempDir_;
};

std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool contains(const std::vector<std::uint8_t>& haystack, const std::string& needle);

}  // namespace velmora::testing
