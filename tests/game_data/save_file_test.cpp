// The save database on disk: reference files, first start, every save operation through a reopen,
// encryption of the file and its journal, and damaged, foreign or wrongly keyed files.
#include "data/GameData.h"
#include "data/GameDataJson.h"
#include "data/SaveCipher.h"
#include "data/SaveDatabaseSqlite.h"
#include "data/SeedRows.h"

#include "support/source_dir.h"
#include "test_support.h"

#include <engine/files.h>
#include <engine/plist.h>
#include <engine/preferences.h>

#include <velmora/build_settings.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using Book = std::map<std::int32_t, std::int32_t>;
using Furniture = std::map<std::int32_t, std::vector<std::int32_t>>;

// A plain copy of a unit's fields, so that tests compare units by value and not by pointer. The
// field order matters, because the cases fill it by position.
struct UnitValues {
  int madIndex, nowGrowStep, nextGrowStep, nowUnitGrow, seedType, growType, unitPrice;
  bool growUp;
  bool operator==(const UnitValues&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UnitValues; a failed comparison then prints fields instead of raw bytes.
void PrintTo(const UnitValues& u, std::ostream* out) {
  *out << "{slot " << u.madIndex << ", " << u.nowGrowStep << "/" << u.nextGrowStep << ", stage "
       << u.nowUnitGrow << ", seed " << u.seedType << ", kind " << u.growType << ", price "
       << u.unitPrice << ", growUp " << u.growUp << "}";
}

// The order of the list is kept, so comparing two results also checks the order in which units
// were loaded.
std::vector<UnitValues> unitsOf(const GameData& data) {
  std::vector<UnitValues> out;
  for (const auto& u : data.units) {
    out.push_back({u->getMadIndex(), u->getNowGrowStep(), u->getNextGrowStep(),
                   int(u->getNowUnitGrow()), u->getSeedType(), u->getGrowType(),
                   u->getUnitPrice(), u->getGrowUp()});
  }
  return out;
}

// Plants a unit with exactly the given values. Seed type and kind go in through the two plist
// calls, which come first so that the explicit setters after them have the last word on steps,
// stage, price and growUp.
TumbitUnit* addUnit(GameData& data, const UnitValues& v) {
  TumbitUnit* unit = TumbitUnit::create();
  unit->setBaseDataFromPlist(v.seedType);
  unit->setDataFromPlist(v.growType);
  unit->setMadIndex(v.madIndex);
  unit->setNowGrowStep(v.nowGrowStep);
  unit->setNextGrowStep(v.nextGrowStep);
  unit->setNowUnitGrow(static_cast<S_UNIT_GROW>(v.nowUnitGrow));
  unit->setUnitPrice(v.unitPrice);
  unit->setGrowUp(v.growUp);
  data.units.emplace_back(unit);
  return unit;
}

// The state that a newly created file gives once loaded. It differs from init alone, which leaves
// 0 coins: the 300 coins, the five owned furniture ids and the positions are expected from the
// file's initial rows.
void expectFirstStart(const GameData& data) {
  EXPECT_EQ(data.getCoin(), 300);
  EXPECT_EQ(data.getTutoStep(), 0);
  EXPECT_EQ(data.getShineLevel(), 1);
  EXPECT_EQ(data.getWaterLevel(), 1);
  EXPECT_EQ(data.getMadLevel(), 1);
  EXPECT_EQ(data.seedNum, decltype(data.seedNum){});
  EXPECT_TRUE(data.units.empty());
  EXPECT_TRUE(data.book.empty());
  EXPECT_EQ(data.furniture, (Furniture{{1, {1}}, {2, {11}}, {3, {21}}, {4, {31}}, {5, {41}}}));
  EXPECT_EQ(data.getFloorId(), 1);
  EXPECT_EQ(data.getWallId(), 11);
  EXPECT_EQ(data.getChestId(), 21);
  EXPECT_EQ(data.getChestPos(), engine::Vec2(120, 590));
  EXPECT_EQ(data.getAttachmentId(), 31);
  EXPECT_EQ(data.getAttachmentPos(), engine::Vec2(310, 200));
  EXPECT_EQ(data.getTableId(), 41);
  EXPECT_EQ(data.getTablePos(), engine::Vec2(500, 460));
}

// Rows of one query on a file, as text ("a|b|c"), read through the cipher.
std::vector<std::string> rowsOf(const std::string& path, const std::string& passphrase,
                                const char* sql) {
  // A file that does not open, or a statement that does not prepare, yields an empty vector just
  // as a query without rows does.
  std::vector<std::string> out;
  save::Database* db = save::openDatabase({path, passphrase, false}, false);
  if (db == nullptr) return out;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(save::sqliteOf(db), sql, -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i) row += "|";
        // The text belongs to SQLite and may vanish at the next step, so it is copied into the row
        // at once. A null pointer stands for SQL NULL and is written out as that word.
        const auto* text = sqlite3_column_text(stmt, i);
        row += text ? reinterpret_cast<const char*>(text) : "NULL";
      }
      out.push_back(row);
    }
  }
  // The statement has to be finalized before its connection is closed. After a failed prepare it
  // is still null, and finalizing null does nothing.
  sqlite3_finalize(stmt);
  save::closeDatabase(db);
  return out;
}

class SaveFile : public SaveTest {};

// The parameter names a fixture file. The same rows are expected from each of them, so the cases
// show that loading does not depend on how a file was laid out.
class SaveFileReference : public SaveTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SaveFileReference, LoadsExactlyTheReferenceRows) {
  // Work is done on a copy, since starting the game on a file may write to it and the fixture has
  // to stay as it is.
  const std::string path = copyFixture(GetParam(), "hdb");
  auto data = startGame(path, kFixturePassphrase);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path + ".damaged")) << "a valid file is never set aside";
  EXPECT_EQ(data->getCoin(), 12345);
  EXPECT_EQ(data->getTutoStep(), 15);
  EXPECT_EQ(data->getShineLevel(), 3);
  EXPECT_EQ(data->getWaterLevel(), 2);
  EXPECT_EQ(data->getMadLevel(), 4);
  decltype(data->seedNum) stock{};  // the reference file's stocks; kinds it has no row for hold 0
  // Indexes are kind minus one: 7 seeds of kind 1, 5 of kind 3 and 12 of kind 10.
  stock[0] = 7, stock[2] = 5, stock[9] = 12;
  EXPECT_EQ(data->seedNum, stock);
  EXPECT_EQ(data->getSeedNum(3), 5);
  EXPECT_EQ(data->book, (Book{{1, 4}, {7, 2}, {99, 1}}));
  // Slots come back as 20, 3, 11, so loading does not sort by slot. The last unit stands at step
  // 300 of 240 and keeps both numbers: a load does not correct a unit that is past its next step.
  EXPECT_EQ(unitsOf(*data), (std::vector<UnitValues>{{20, 95, 270, 3, 1, 1, 10, false},
                                                     {3, 12, 20, 0, 3, 12, 150, true},
                                                     {11, 300, 240, 5, 2, 99, 1, false}}));
  // Units get their seed's content data back.
  EXPECT_EQ(data->units[0]->getSeedName(), "Test seed one");
  EXPECT_EQ(data->units[1]->getUnitName(), "Royal cat");
  EXPECT_EQ(data->furniture,
            (Furniture{{1, {1}}, {2, {11, 12}}, {3, {21, 23}}, {4, {31}}, {5, {41}}}));
  EXPECT_EQ(data->getFloorId(), 1);
  EXPECT_EQ(data->getWallId(), 12);
  EXPECT_EQ(data->getChestId(), 23);
  EXPECT_EQ(data->getChestPos(), engine::Vec2(123, 40));
  EXPECT_EQ(data->getAttachmentId(), 31);
  EXPECT_EQ(data->getAttachmentPos(), engine::Vec2(310, 200));
  EXPECT_EQ(data->getTableId(), 41);
  EXPECT_EQ(data->getTablePos(), engine::Vec2(500, 460));
}

TEST_P(SaveFileReference, WritingRewritesPageOneInTheCurrentLayoutAndStaysReadable) {
  const std::string path = copyFixture(GetParam(), "hdb");
  auto data = startGame(path, kFixturePassphrase);
  data->setCoin(54321);
  data->save_main_db();
  // Checked on the raw bytes, before the file is opened again, so the result can only come from
  // the save above.
  EXPECT_TRUE(save::hasCurrentPageOneLayout(readFile(path).data()));
  auto again = startGame(path, kFixturePassphrase);
  EXPECT_EQ(again->getCoin(), 54321);
  // The save was made to change the coins; units and book must come through the rewritten file
  // unaltered.
  EXPECT_EQ(unitsOf(*again), unitsOf(*data));
  EXPECT_EQ(again->book, data->book);
}

// Content that grows: a seed kind added to the tables after a file was made has no row in it. A
// save writes the row, through the game's own save of a file that lacks a kind's row, and through
// the row writer for a copy of the tables that names one kind more than the game was built with.
TEST_P(SaveFileReference, ASeedKindTheFileHasNoRowForIsWritten) {
  const std::string path = copyFixture(GetParam(), "hdb");
  {
    save::Database* db = save::openDatabase({path, kFixturePassphrase, false}, false);
    ASSERT_NE(db, nullptr);
    // Row types are kind minus one, so type 9 is kind 10, of which the reference rows hold 12. The
    // 0 expected after loading therefore shows that the row is really gone.
    save::execute(db, "DELETE FROM seed WHERE type=9;");
    ASSERT_FALSE(save::failed(db));
    save::closeDatabase(db);
  }
  auto data = startGame(path, kFixturePassphrase);
  EXPECT_EQ(data->getSeedNum(GameData::kSeedKinds), 0);
  data->addSeedNum(GameData::kSeedKinds, 4);
  // An UPDATE alone would match no row here and lose the 4 seeds, so the save has to insert the
  // row when it is absent.
  data->save_seed_db();
  EXPECT_EQ(startGame(path, kFixturePassphrase)->getSeedNum(GameData::kSeedKinds), 4);

  // A copy of the shipped tables with one kind more.
  const engine::PlistResult tables = engine::readPlistFile(sourceDir() + "/content/data2/seed.plist");
  ASSERT_TRUE(tables.ok()) << tables.error;
  engine::PlistValue::Dict kinds = tables.root.asDict();
  ASSERT_EQ(kinds.size(), std::size_t(GameData::kSeedKinds));
  // The new key is the old count plus one, and its content is borrowed from an existing kind,
  // since only the number of kinds matters here.
  kinds[std::to_string(kinds.size() + 1)] = kinds.begin()->second;
  fs::create_directories(dir / "grown" / "data2");
  ASSERT_TRUE(engine::Files::instance().writeFileAtomically((dir / "grown" / "data2" / "seed.plist").string(),
                                                            engine::writePlist(engine::PlistValue(kinds))));
  // The grown table is read back from disk, so the number of kinds used below comes from a parsed
  // file and not from the dictionary in memory.
  const engine::PlistResult grown = engine::readPlistFile((dir / "grown" / "data2" / "seed.plist").string());
  ASSERT_TRUE(grown.ok()) << grown.error;
  std::vector<std::int32_t> stock(data->seedNum.begin(), data->seedNum.end());
  // The stocks of the loaded game are carried over, one zero is appended for the new kind, and
  // that last place then gets 6.
  stock.resize(grown.root.size(), 0);
  stock.back() = 6;
  {
    save::Database* db = save::openDatabase({path, kFixturePassphrase, false}, false);
    ASSERT_NE(db, nullptr);
    // The row writer is given a transaction that is already open, so either all its rows appear at
    // the commit or none do. BEGIN IMMEDIATE takes the write lock at once and not at the first
    // changed row.
    save::execute(db, "BEGIN IMMEDIATE;");
    save::writeSeedRows(db, stock);
    save::execute(db, "COMMIT;");
    EXPECT_FALSE(save::failed(db));
    save::closeDatabase(db);
  }
  std::vector<std::string> rows;
  // The expected list starts 0|7, 1|0, 2|5 and ends with the new kind's 6, so kinds with no stock
  // must have a row too.
  for (std::size_t type = 0; type < stock.size(); ++type)
    rows.push_back(std::to_string(type) + "|" + std::to_string(stock[type]));
  EXPECT_EQ(rowsOf(path, kFixturePassphrase, "SELECT type, num FROM seed ORDER BY type;"), rows);
  // The game built with the tables of its time reads its own kinds and leaves the new row alone.
  auto again = startGame(path, kFixturePassphrase);
  // The comparison runs over the game's own kinds only; stock is one longer, and its last value,
  // 6, is left out.
  EXPECT_TRUE(std::equal(again->seedNum.begin(), again->seedNum.end(), stock.begin()));
}

// A file that another SQLite tool left in WAL mode: with its log beside it the game reads the rows
// of the log too (coins 54321 and three seeds of kind 2 over the reference rows), without it the
// file's own rows; either way the log is folded into the file, the file is back in rollback
// journal mode (header bytes 18 and 19 are 1, in clear) and the next save and load work as usual.
TEST_F(SaveFile, AFileInWalModeOpensWithEveryRowOfItsLog) {
  const std::string reference = copyFixture("hdb-aes128-p4096", "reference");
  auto expected = startGame(reference, kFixturePassphrase);
  for (const bool withLog : {true, false}) {
    SCOPED_TRACE(withLog ? "with its log" : "without a log");
    const std::string path = copyFixture("wal/hdb", withLog ? "hdb" : "alone");
    // SQLite looks for the log under the database's name plus -wal, so the copy must be called
    // exactly that. The round without a log uses another name and cannot pick up files of the
    // first round.
    if (withLog) copyFixture("wal/hdb-wal", "hdb-wal");
    EXPECT_EQ(readFile(path)[18], 2) << "the fixture is in WAL mode";
    EXPECT_EQ(save::inspectFile({path, kFixturePassphrase, false}), save::FileState::Valid);
    auto data = startGame(path, kFixturePassphrase);
    // Loaded again in each round, because the round with the log changes this object to hold the
    // log's values.
    auto wanted = startGame(reference, kFixturePassphrase);
    if (withLog) {
      wanted->setCoin(54321);
      // Index 1 is kind 2, the kind whose three seeds are found only in the log.
      wanted->seedNum[1] = 3;
    }
    // An empty string means that the two states agree, and otherwise the failure names the first
    // place where they differ.
    EXPECT_EQ(save::firstDifference(save::gameDataToJson(*wanted), save::gameDataToJson(*data)), "");
    EXPECT_EQ(data->getCoin(), withLog ? 54321 : 12345);
    EXPECT_FALSE(fs::exists(path + "-wal"));
    EXPECT_FALSE(fs::exists(path + ".damaged"));
    const std::vector<std::uint8_t> bytes = readFile(path);
    EXPECT_EQ(bytes[18], 1);
    EXPECT_EQ(bytes[19], 1);
    // A save after the conversion must work in rollback journal mode: the value survives a restart
    // and no new log appears.
    data->setCoin(777);
    data->save_main_db();
    EXPECT_EQ(startGame(path, kFixturePassphrase)->getCoin(), 777);
    EXPECT_FALSE(fs::exists(path + "-wal"));
  }
  EXPECT_EQ(expected->getCoin(), 12345);
}

INSTANTIATE_TEST_SUITE_P(All, SaveFileReference,
                         ::testing::Values("hdb-aes128-p4096", "hdb-aes128-p1024",
                                           "hdb-aes128-legacy-p1024"));

TEST_F(SaveFile, FirstStartCreatesTheEightTablesAndInitialRows) {
  auto data = startGame();
  ASSERT_TRUE(fs::exists(hdbPath()));
  expectFirstStart(*data);
  const std::string pass = build::kDbPassphrase;
  // The query has no ORDER BY, so the names come in the order in which the tables were created,
  // and a change of that order fails here.
  EXPECT_EQ(rowsOf(hdbPath(), pass, "SELECT name FROM sqlite_master WHERE type='table';"),
            (std::vector<std::string>{"status", "book", "power", "seed", "unit", "grow",
                                      "furniture", "furniture_set"}));
  EXPECT_EQ(rowsOf(hdbPath(), pass, "SELECT * FROM status;"),
            (std::vector<std::string>{"300|0|1766000000"}));
  // Each kind has a row from the start, even with a stock of 0.
  EXPECT_EQ(rowsOf(hdbPath(), pass, "SELECT * FROM seed;").size(), std::size_t(GameData::kSeedKinds));
  EXPECT_EQ(rowsOf(hdbPath(), pass, "SELECT * FROM furniture_set WHERE type=3;"),
            (std::vector<std::string>{"3|21|120|590"}));
  EXPECT_TRUE(rowsOf(hdbPath(), pass, "SELECT * FROM grow;").empty());
}

TEST_F(SaveFile, InitDbLeavesAnExistingValidFileAlone) {
  auto data = startGame();
  // 999 differs from the starting 300, so a second start that created the file anew would show in
  // the coins as well as in the bytes.
  data->setCoin(999);
  data->save_coin_db();
  const auto before = readFile(hdbPath());
  auto again = startGame();
  EXPECT_EQ(readFile(hdbPath()), before);
  EXPECT_EQ(again->getCoin(), 999);
}

TEST_F(SaveFile, TheSingletonCreatesAndLoadsTheFileInTheWritableFolder) {
  // The singleton lives as long as the process, so only the first run of this case in a process
  // sees getInstance make it; a repeated run takes it through the same first start in this case's
  // folder (the load adds units, book entries and furniture, so they are emptied first).
  static bool madeByAnEarlierRun = false;
  GameData* data = GameData::getInstance();
  if (madeByAnEarlierRun) {
    data->units.clear();
    data->book.clear();
    data->furniture.clear();
    // The order matters: init_db makes sure the file exists, init sets the defaults, and load_db
    // puts the file's values over them. An init after the load would set the coins back to 0.
    data->init_db();
    data->init();
    data->load_db();
  }
  madeByAnEarlierRun = true;
  EXPECT_EQ(data, GameData::getInstance());
  EXPECT_TRUE(fs::exists(hdbPath()));
  expectFirstStart(*data);
}

// Every save operation: which parts of the state it writes.
struct Operation {
  // Also used as the suffix of the test's name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  void (GameData::*save)();
  // One flag for each part of the state that the operation must write; levels covers shine, water
  // and mad together. A part whose flag is false must still have its old value after a reopen.
  bool coin, tuto, levels, seeds, units, book, furniture;
};

void PrintTo(const Operation& op, std::ostream* out) { *out << op.name; }

class SaveOperation : public SaveTest, public ::testing::WithParamInterface<Operation> {};

// Changes every part in memory, runs a single save and loads the file into a new object. Each part
// is then compared with the changed or the initial value, so a save that writes too much fails
// just like one that writes too little.
TEST_P(SaveOperation, WritesExactlyItsPartsThroughAReopen) {
  const Operation& op = GetParam();
  auto data = startGame();
  // A second load of the untouched file gives the values expected for the parts that the operation
  // leaves out.
  const auto initial = startGame();

  data->setCoin(4321);
  data->setTutoStep(7);
  data->setShineLevel(4);
  data->setWaterLevel(5);
  data->setMadLevel(6);
  data->seedNum[2] = 5;
  data->seedNum[9] = 11;
  addUnit(*data, {4, 10, 30, 0, 1, 7, 40, true});
  addUnit(*data, {17, 95, 270, 3, 2, 8, 80, false});
  // This is the member that counts harvests in the book, not the helper above that plants a unit
  // in the field.
  data->addUnit(7, 2);
  data->addUnit(99, 1);
  // The ids are added to the owned lists before they are chosen as wall and chest below, so the
  // saved choice refers to furniture the player has.
  data->addFurniture(3, 23);
  data->addFurniture(2, 12);
  data->setWallId(12);
  data->setChestId(23);
  data->setChestPos(engine::Vec2(123.75f, 40.5f));
  data->setTablePos(engine::Vec2(480, 455));
  ((*data).*op.save)();

  auto loaded = startGame();
  EXPECT_EQ(loaded->getCoin(), op.coin ? 4321 : initial->getCoin());
  // A saved step of 7 comes back as 15, while the initial 0 stays 0, so loading does not simply
  // repeat the stored number.
  EXPECT_EQ(loaded->getTutoStep(), op.tuto ? 15 : initial->getTutoStep());
  EXPECT_EQ(loaded->getShineLevel(), op.levels ? 4 : 1);
  EXPECT_EQ(loaded->getWaterLevel(), op.levels ? 5 : 1);
  EXPECT_EQ(loaded->getMadLevel(), op.levels ? 6 : 1);
  EXPECT_EQ(loaded->seedNum, op.seeds ? data->seedNum : initial->seedNum);
  EXPECT_EQ(unitsOf(*loaded), op.units ? unitsOf(*data) : unitsOf(*initial));
  EXPECT_EQ(loaded->book, op.book ? data->book : initial->book);
  EXPECT_EQ(loaded->furniture, op.furniture ? data->furniture : initial->furniture);
  EXPECT_EQ(loaded->getWallId(), op.furniture ? 12 : 11);
  EXPECT_EQ(loaded->getChestId(), op.furniture ? 23 : 21);
  // 123.75 and 40.5 come back as 123 and 40, because positions are read as integers.
  EXPECT_EQ(loaded->getChestPos(), op.furniture ? engine::Vec2(123, 40) : engine::Vec2(120, 590));
  EXPECT_EQ(loaded->getTablePos(), op.furniture ? engine::Vec2(480, 455) : engine::Vec2(500, 460));
}

// The flags follow the order of the fields: coin, tuto, levels, seeds, units, book, furniture.
// Even save_db leaves out the tutorial step, which among these only save_tuto_db writes;
// save_main_db writes coins and units.
INSTANTIATE_TEST_SUITE_P(
    All, SaveOperation,
    ::testing::Values(
        Operation{"save_coin_db", &GameData::save_coin_db, true, false, false, false, false, false, false},
        Operation{"save_tuto_db", &GameData::save_tuto_db, false, true, false, false, false, false, false},
        Operation{"save_sub_db", &GameData::save_sub_db, false, false, true, false, false, false, false},
        Operation{"save_seed_db", &GameData::save_seed_db, false, false, false, true, false, false, false},
        Operation{"save_unit_db", &GameData::save_unit_db, false, false, false, false, true, false, false},
        Operation{"save_field_db", &GameData::save_field_db, false, false, false, true, true, false, false},
        Operation{"save_main_db", &GameData::save_main_db, true, false, false, false, true, false, false},
        Operation{"save_book_db", &GameData::save_book_db, true, false, false, false, true, true, false},
        Operation{"save_powerup_db", &GameData::save_powerup_db, true, false, true, false, false, false, false},
        Operation{"save_db", &GameData::save_db, true, false, true, true, true, true, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SaveFile, SeedKindThreeIsRowTypeTwo) {
  auto data = startGame();
  data->addSeedNum(3, 5);
  data->save_seed_db();
  // The row is read directly, because a save and a load that shifted the index by the same wrong
  // amount would still agree with each other.
  EXPECT_EQ(rowsOf(hdbPath(), build::kDbPassphrase, "SELECT num FROM seed WHERE type=2;"),
            (std::vector<std::string>{"5"}));
  EXPECT_EQ(startGame()->getSeedNum(3), 5);
}

TEST_F(SaveFile, PositionsAreStoredWithDecimalsAndReadBackAsIntegers) {
  auto data = startGame();
  data->setChestPos(engine::Vec2(123.75f, 40.5f));
  // The negative value tells truncation from rounding down: -10.25 comes back as -10 and not -11,
  // and 7.9 as 7.
  data->setAttachmentPos(engine::Vec2(-10.25f, 7.9f));
  data->save_db();
  EXPECT_EQ(rowsOf(hdbPath(), build::kDbPassphrase,
                   "SELECT pos_x, pos_y FROM furniture_set WHERE type=3;"),
            (std::vector<std::string>{"123.75|40.5"}));
  auto loaded = startGame();
  EXPECT_EQ(loaded->getChestPos(), engine::Vec2(123, 40));
  EXPECT_EQ(loaded->getAttachmentPos(), engine::Vec2(-10, 7));
}

// save_db updates or adds the rows of units in the list and deletes none, whereas save_unit_db
// rewrites the table. The harvested unit in slot 4 is therefore loaded again after save_db and is
// gone after save_unit_db.
TEST_F(SaveFile, SaveDbKeepsADepartedUnitsRowUntilTheNextRewrite) {
  auto data = startGame();
  addUnit(*data, {4, 10, 30, 0, 1, 7, 40, true});
  addUnit(*data, {9, 20, 30, 0, 1, 1, 10, true});
  data->save_unit_db();
  data->units.erase(data->units.begin());  // harvested
  // After the erase, index 0 is the unit of slot 9. Its step of 25 shows that save_db updates an
  // existing row.
  data->units[0]->setNowGrowStep(25);
  data->save_db();
  auto loaded = startGame();
  EXPECT_EQ(unitsOf(*loaded), (std::vector<UnitValues>{{4, 10, 30, 0, 1, 7, 40, true},
                                                       {9, 25, 30, 0, 1, 1, 10, true}}));
  data->save_unit_db();
  EXPECT_EQ(unitsOf(*startGame()), (std::vector<UnitValues>{{9, 25, 30, 0, 1, 1, 10, true}}));
}

TEST_F(SaveFile, SaveDbAddsFurnitureAndBookRowsWithoutDuplicates) {
  auto data = startGame();
  data->addUnit(7, 1);
  data->addFurniture(3, 23);
  data->save_db();
  // Saving twice with a higher count must change the row of kind 7 from 1 to 2, not add a second
  // one.
  data->addUnit(7, 1);
  data->save_db();
  EXPECT_EQ(rowsOf(hdbPath(), build::kDbPassphrase, "SELECT * FROM book;"),
            (std::vector<std::string>{"7|2"}));
  // Six rows are the five initial pieces plus chest 23, although save_db ran twice.
  EXPECT_EQ(rowsOf(hdbPath(), build::kDbPassphrase, "SELECT COUNT(*) FROM furniture;"),
            (std::vector<std::string>{"6"}));
}

TEST_F(SaveFile, ResetGivesTheFirstStartStateAgain) {
  auto data = startGame();
  data->setCoin(5000);
  data->setShineLevel(7);
  data->seedNum[0] = 3;
  addUnit(*data, {4, 10, 30, 0, 1, 7, 40, true});
  data->addUnit(7, 1);
  data->addFurniture(3, 23);
  data->setChestId(23);
  data->setToken("kept");
  data->setGravityFlg(true);
  data->save_db();
  data->setTutoStep(15);
  // The step needs its own save, since save_db does not write it; without this the file would
  // still hold the initial 0 and the reset would have nothing to undo.
  data->save_tuto_db();

  data->reset();
  expectFirstStart(*data);
  EXPECT_EQ(data->getToken(), "kept") << "fields outside the file keep their values";
  EXPECT_TRUE(data->getGravityFlg());
  // A new load shows that the reset reached the file and not just the object in memory.
  expectFirstStart(*startGame());
}

TEST_F(SaveFile, SavesOfAMissingFileCreateNothing) {
  // With no init_db there is no file. Both saves must leave it that way: a file made by a save
  // would lack the tables and first rows that init_db puts in.
  auto data = makeData();
  data->init();
  data->save_db();
  data->save_main_db();
  EXPECT_FALSE(fs::exists(hdbPath()));
}

TEST_F(SaveFile, TheSaveFileAndThePreferencesAreTheOwnersAlone) {
  auto data = startGame();
  data->setCoin(5);
  data->save_main_db();
  engine::Preferences::instance().setIntegerForKey("userId", 3);
  // The preferences have to be on disk before their mode can be looked up.
  engine::Preferences::instance().flush();
  for (const std::string& path : {hdbPath(), (dir / "preferences.xml").string()}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    // The mask keeps the permission bits and drops the file type; 0600 is read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
  }
}

TEST_F(SaveFile, NoPageOfTheFileIsInClear) {
  auto data = startGame();
  addUnit(*data, {4, 10, 30, 0, 1, 7, 40, true});
  data->addUnit(7, 1);
  data->save_db();
  const auto bytes = readFile(hdbPath());
  ASSERT_FALSE(bytes.empty());
  // The file header's opening text, the schema's SQL, a table name and a column name: words that
  // an unencrypted SQLite file of this game would show.
  for (const char* clear : {"SQLite format 3", "CREATE TABLE", "furniture_set", "mad_index"}) {
    EXPECT_FALSE(contains(bytes, clear)) << clear;
  }
  EXPECT_TRUE(save::hasCurrentPageOneLayout(bytes.data()));
  // The same statements on a plain file do show those words: the scan can see them.
  auto plain = makeData((dir / "plain").string());
  // The third field set to true marks the location as a plain file, which is written without the
  // cipher.
  plain->useSaveFile({(dir / "plain").string(), "", true});
  plain->init_db();
  EXPECT_TRUE(contains(readFile((dir / "plain").string()), "CREATE TABLE"));
}

// Holds a write transaction open (so the rollback journal is on disk) and returns the journal.
std::vector<std::uint8_t> journalDuringAWrite(const save::Location& where) {
  save::Database* db = save::openDatabase(where, false);
  EXPECT_NE(db, nullptr);
  // The statements that follow touch several tables, so the journal receives the old images of
  // more than one page.
  save::execute(db, "BEGIN IMMEDIATE;");
  save::execute(db, "UPDATE status SET coin=77777;");
  save::execute(db, "INSERT INTO book VALUES( 5, 5 );");
  save::execute(db, "UPDATE furniture_set SET id=99 WHERE type=1;");
  // A new table changes the schema on page one, so that page's earlier image, with the text of the
  // existing CREATE TABLE statements, goes into the journal. The plain-file check relies on
  // finding it there.
  save::execute(db, "CREATE TABLE scratch( note );");
  // The journal has to be read before the rollback, which ends the transaction and with it the
  // journal's use.
  auto journal = readFile(where.path + "-journal");
  save::execute(db, "ROLLBACK;");
  save::closeDatabase(db);
  return journal;
}

TEST_F(SaveFile, TheJournalHoldsNoPageInClear) {
  startGame();
  const auto journal = journalDuringAWrite({hdbPath(), build::kDbPassphrase, false});
  // Without this, the search for clear words would also pass on a journal that holds nothing but
  // its header.
  ASSERT_GT(journal.size(), 4096u) << "the journal holds page images";
  for (const char* clear : {"SQLite format 3", "CREATE TABLE", "furniture_set"}) {
    EXPECT_FALSE(contains(journal, clear)) << clear;
  }
  // The same transaction on a plain file journals readable pages.
  const std::string plainPath = (dir / "plain").string();
  auto plain = makeData(plainPath);
  plain->useSaveFile({plainPath, "", true});
  plain->init_db();
  EXPECT_TRUE(contains(journalDuringAWrite({plainPath, "", true}), "CREATE TABLE"));
  EXPECT_EQ(startGame()->getCoin(), 300) << "rolled back";
}

TEST_F(SaveFile, AHotJournalIsRolledBackThroughTheCipher) {
  auto data = startGame();
  data->setCoin(1111);
  data->save_coin_db();
  // Leave a transaction's journal behind as a killed process would: copy file and journal while
  // the transaction has written pages to the file but not committed.
  const auto committed = readFile(hdbPath());
  save::Database* db = save::openDatabase({hdbPath(), build::kDbPassphrase, false}, false);
  // A tiny page cache that may spill: changed pages reach the database file before the commit.
  save::execute(db, "PRAGMA cache_size=1; PRAGMA cache_spill=ON;");
  save::execute(db, "BEGIN IMMEDIATE;");
  save::execute(db, "UPDATE status SET coin=2222;");
  save::execute(db, "DELETE FROM furniture;");
  // About 300,000 bytes of random data, far more than a cache of one page can hold, so pages must
  // spill.
  for (int i = 0; i < 100; ++i) {
    save::execute(db, "INSERT INTO grow VALUES( randomblob(3000), 1, 1 );");
  }
  const auto crashedFile = readFile(hdbPath());
  const auto crashedJournal = readFile(hdbPath() + "-journal");
  save::execute(db, "ROLLBACK;");
  save::closeDatabase(db);
  ASSERT_FALSE(crashedJournal.empty());
  // If no page had spilled, the copy would equal the committed file and the test would prove
  // nothing about rolling back.
  ASSERT_NE(crashedFile, committed) << "uncommitted pages reached the file";
  // The rollback above restored the real file, so the copies are put back in its place. The
  // journal must bear the database's name plus -journal for SQLite to find it at the next open.
  writeFile(hdbPath(), crashedFile);
  writeFile(hdbPath() + "-journal", crashedJournal);

  auto loaded = startGame();
  EXPECT_FALSE(fs::exists(hdbPath() + ".damaged"));
  // 1111 is the last committed value; 2222 would mean that the unfinished transaction was kept.
  // The five furniture types show that the DELETE was undone too.
  EXPECT_EQ(loaded->getCoin(), 1111);
  EXPECT_EQ(loaded->furniture.size(), 5u);
}

// Files that the game cannot use, and what it must make of them.
struct BadFile {
  const char* name;
  // Writes the bad file to hdb. The second argument is the case's folder, where SetUp has already
  // put a sound file named good.
  std::function<void(const std::string& hdb, const std::string& dir)> make;
  save::FileState state;
};

void PrintTo(const BadFile& bad, std::ostream* out) { *out << bad.name; }

std::vector<std::uint8_t> fixtureBytes(const char* name) {
  return readFile(std::string(VELMORA_TEST_SAVE_DIR) + "/" + name);
}

// The bytes are passed by value, so the caller's copy stays intact. XOR with a nonzero value
// changes the byte whatever it was.
std::vector<std::uint8_t> flipped(std::vector<std::uint8_t> bytes, std::size_t at) {
  bytes[at] ^= 0x5a;
  return bytes;
}

const BadFile kBadFiles[] = {
    {"other_passphrase",
     [](const std::string& hdb, const std::string&) {
       // The fixture itself is sound but was made with the fixture passphrase, so the build's
       // passphrase does not fit it.
       writeFile(hdb, fixtureBytes("hdb-aes128-p4096"));
     },
     save::FileState::WrongKey},
    {"other_passphrase_legacy",
     [](const std::string& hdb, const std::string&) {
       writeFile(hdb, fixtureBytes("hdb-aes128-legacy-p1024"));
     },
     save::FileState::WrongKey},
    {"random_bytes",
     [](const std::string& hdb, const std::string&) {
       // A fixed seed gives the same bytes on each run, so the outcome does not vary.
       std::mt19937 random(7);
       std::vector<std::uint8_t> bytes(8192);
       for (auto& b : bytes) b = std::uint8_t(random());
       writeFile(hdb, bytes);
     },
     save::FileState::WrongKey},
    {"empty_file", [](const std::string& hdb, const std::string&) { writeFile(hdb, {}); },
     save::FileState::Damaged},
    {"unencrypted_sqlite",
     [](const std::string& hdb, const std::string&) {
       // A sound but unencrypted database counts as damaged and not as wrongly keyed, even though
       // it has a status table with a row.
       sqlite3* db = nullptr;
       sqlite3_open(hdb.c_str(), &db);
       sqlite3_exec(db, "CREATE TABLE status( coin numeric, tuto numeric, time numeric );"
                        "INSERT INTO status VALUES( 1, 2, 3 );", nullptr, nullptr, nullptr);
       sqlite3_close(db);
     },
     save::FileState::Damaged},
    {"truncated",
     [](const std::string& hdb, const std::string& dir) {
       auto bytes = readFile(dir + "/good");
       // Half of the file plus 100 bytes: whole pages are missing and the end falls inside a page.
       bytes.resize(bytes.size() / 2 + 100);
       writeFile(hdb, bytes);
     },
     save::FileState::Damaged},
    {"damaged_schema_page",
     [](const std::string& hdb, const std::string& dir) {
       // Byte 3000 lies well behind the 100-byte database header, so the passphrase still fits and
       // the result is Damaged rather than WrongKey.
       writeFile(hdb, flipped(readFile(dir + "/good"), 3000));
     },
     save::FileState::Damaged},
};

class SaveFileBad : public SaveTest, public ::testing::WithParamInterface<BadFile> {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    // A good file of this build to damage.
    auto good = startGame((dir / "good").string());
    // The good file must be complete before make runs, because two of the cases build their bad
    // file from it.
    addUnit(*good, {4, 10, 30, 0, 1, 7, 40, true});
    good->save_db();
    GetParam().make(hdbPath(), dir.string());
    // Taken after make, so the tests can compare the file that was set aside with the exact bytes
    // the game met.
    original = readFile(hdbPath());
  }
  std::vector<std::uint8_t> original;
};

TEST_P(SaveFileBad, IsClassified) {
  EXPECT_EQ(save::inspectFile({hdbPath(), build::kDbPassphrase, false}), GetParam().state);
}

TEST_P(SaveFileBad, LoadChangesNothing) {
  // Calling load_db without init_db leaves the bad file in place, so the load itself has to refuse
  // it.
  auto data = makeData();
  data->init();
  // None of these values is a default or a first-start value, so a load that wrote or reset any of
  // them would show.
  data->setCoin(42);
  data->setTutoStep(9);
  data->seedNum[0] = 3;
  data->load_db();
  EXPECT_EQ(data->getCoin(), 42);
  EXPECT_EQ(data->getTutoStep(), 9);
  EXPECT_EQ(data->seedNum[0], 3);
  EXPECT_TRUE(data->units.empty());
  EXPECT_TRUE(data->book.empty());
  EXPECT_TRUE(data->furniture.empty());
  EXPECT_EQ(data->getChestId(), 21);
}

TEST_P(SaveFileBad, TheGameKeepsTheFileAsideAndStartsAfresh) {
  auto data = startGame();
  expectFirstStart(*data);
  // The copy must exist before its bytes are read and compared.
  ASSERT_TRUE(fs::exists(hdbPath() + ".damaged"));
  EXPECT_EQ(readFile(hdbPath() + ".damaged"), original) << "kept byte for byte";
  EXPECT_EQ(save::inspectFile({hdbPath(), build::kDbPassphrase, false}), save::FileState::Valid);
  // Saving works again and does not touch the kept file.
  data->setCoin(777);
  data->save_main_db();
  EXPECT_EQ(startGame()->getCoin(), 777);
  EXPECT_EQ(readFile(hdbPath() + ".damaged"), original);
}

TEST_P(SaveFileBad, ASecondBadFileDoesNotReplaceTheFirstKeptOne) {
  startGame();
  // Removing the new game's file and making the bad one again brings back the same situation while
  // the first kept file is still there. The second one must then go to the name ending in
  // .damaged.1.
  fs::remove(hdbPath());
  GetParam().make(hdbPath(), dir.string());
  startGame();
  EXPECT_EQ(readFile(hdbPath() + ".damaged"), original);
  EXPECT_TRUE(fs::exists(hdbPath() + ".damaged.1"));
}

INSTANTIATE_TEST_SUITE_P(All, SaveFileBad, ::testing::ValuesIn(kBadFiles),
                         [](const auto& test) { return std::string(test.param.name); });

// Damage to any single page: a load gives the whole file or nothing, never a part.
TEST_F(SaveFile, ADamagedPageNeverGivesAPartialLoad) {
  const std::string good = copyFixture("hdb-aes128-p1024", "good");
  const auto bytes = readFile(good);
  // Starts at the second page, with one changed byte per round; for page 1 that is byte 1024 + 700
  // = 1724. Messages add 1 because SQLite numbers pages from 1.
  for (std::size_t page = 1; page < bytes.size() / 1024; ++page) {
    writeFile(hdbPath(), flipped(bytes, page * 1024 + 700));
    auto data = makeData(hdbPath(), kFixturePassphrase);
    data->init();
    // 42 is a marker that the file does not contain: finding it after the load means the file was
    // refused, and then nothing else may have been loaded either.
    data->setCoin(42);
    data->load_db();
    if (data->getCoin() == 42) {
      EXPECT_TRUE(data->units.empty()) << "page " << page + 1;
      EXPECT_TRUE(data->book.empty()) << "page " << page + 1;
      EXPECT_EQ(data->getShineLevel(), 1) << "page " << page + 1;
      EXPECT_TRUE(data->furniture.empty()) << "page " << page + 1;
    } else {
      // A file that does load must show the reference coins; neither the marker nor a third value
      // is allowed.
      EXPECT_EQ(data->getCoin(), 12345) << "page " << page + 1;
    }
  }
}

}  // namespace
}  // namespace velmora::testing
