// Every byte of a save file's first page, and a sample of the later ones, damaged in turn: each
// damaged file must load exactly as before (a byte SQLite never reads), be refused as not
// decrypting (as a wrong passphrase is), or be found damaged and kept aside for a fresh game.
// None may be left in place as "cannot be read now", since that game could never save again.
// The page format carries no MAC, so a flip inside a table's declaration can also load a file
// whose values differ (a column read with another type); such flips are counted, and must stay
// the exception.
#include "data/GameData.h"
#include "data/GameDataJson.h"
#include "data/SaveDatabase.h"
#include "test_support.h"

#include <velmora/build_settings.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

class DamageSweep : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    good = (dir / "good").string();
    auto data = startGame(good);
    data->setCoin(4321);
    data->book[7] = 2;
    TumbitUnit* unit = TumbitUnit::create();
    unit->setBaseDataFromPlist(1);
    unit->setMadIndex(3);
    data->units.emplace_back(unit);
    data->save_db();
    expected = save::gameDataToJson(*data, false);
    bytes = readFile(good);
  }

  enum class Outcome { LoadsExactly, LoadsChanged, WrongKey, Damaged, Other };

  // Damages one byte, then classifies the file as the game's start does.
  Outcome outcomeOfFlip(std::size_t at, std::string* detail) {
    auto damaged = bytes;
    damaged[at] ^= 0x01;
    writeFile(hdbPath(), damaged);
    save::FileState state = save::inspectFile({hdbPath(), build::kDbPassphrase, false});
    *detail = save::describe(state);
    if (state == save::FileState::WrongKey) return Outcome::WrongKey;
    if (state == save::FileState::Damaged) return Outcome::Damaged;
    if (state != save::FileState::Valid) return Outcome::Other;
    auto data = makeData();
    data->init();
    data->load_db();
    std::string loaded = save::gameDataToJson(*data, false);
    if (loaded == expected) return Outcome::LoadsExactly;
    *detail = "loads a different state: " + loaded + " instead of " + expected;
    return Outcome::LoadsChanged;
  }

  std::string good;
  std::string expected;
  std::vector<std::uint8_t> bytes;
};

TEST_F(DamageSweep, EveryByteOfTheFirstPageIsClassified) {
  const std::size_t pageSize = std::size_t(bytes[16]) << 8 | bytes[17];
  ASSERT_GE(bytes.size(), 2 * pageSize);
  std::map<Outcome, int> seen;
  for (std::size_t at = 0; at < pageSize; ++at) {
    std::string detail;
    Outcome outcome = outcomeOfFlip(at, &detail);
    ++seen[outcome];
    EXPECT_NE(outcome, Outcome::Other) << "byte " << at << ": " << detail;
  }
  // The header's encrypted first block and the schema must not go unnoticed.
  EXPECT_GT(seen[Outcome::WrongKey], 0);
  EXPECT_GT(seen[Outcome::Damaged], 0);
  EXPECT_LT(seen[Outcome::LoadsChanged], int(pageSize / 100)) << "flips that pass unnoticed";
}

TEST_F(DamageSweep, ASampleOfLaterPagesIsClassified) {
  const std::size_t pageSize = std::size_t(bytes[16]) << 8 | bytes[17];
  for (std::size_t page = 1; page < bytes.size() / pageSize; ++page) {
    for (std::size_t offset : {std::size_t{0}, std::size_t{8}, std::size_t{100}, pageSize / 2, pageSize - 1}) {
      std::string detail;
      std::size_t at = page * pageSize + offset;
      Outcome outcome = outcomeOfFlip(at, &detail);
      // A page without a MAC can take a flip unnoticed where SQLite reads no byte of it; where it
      // reads one, the change must show as damage.
      EXPECT_NE(outcome, Outcome::Other) << "page " << page + 1 << " byte " << offset << ": " << detail;
    }
  }
}

TEST_F(DamageSweep, AFileThatOpensButCannotBeUsedIsKeptAsideAndTheGameStartsAfresh) {
  // Byte 40 lies in the header's third block: it decrypts to garbage in the schema format
  // number, and SQLite answers "unsupported file format" rather than "corrupt".
  std::string detail;
  ASSERT_EQ(outcomeOfFlip(40, &detail), Outcome::Damaged) << detail;
  auto data = startGame();
  EXPECT_TRUE(fs::exists(hdbPath() + ".damaged"));
  EXPECT_EQ(save::inspectFile({hdbPath(), build::kDbPassphrase, false}), save::FileState::Valid);
  data->setCoin(99);
  data->save_main_db();
  EXPECT_EQ(startGame()->getCoin(), 99) << "the new game saves";
}

}  // namespace
}  // namespace velmora::testing
