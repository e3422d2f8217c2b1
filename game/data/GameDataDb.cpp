// The save operations of GameData: schema and first rows, loading, and the save statements.
#include "data/GameData.h"
#include "data/SaveDatabaseSqlite.h"
#include "data/SaveWriter.h"
#include "data/SavedUnit.h"
#include "data/SeedRows.h"

#include <engine/clock.h>

#include <velmora/build_settings.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

using velmora::save::Database;

namespace {

using velmora::save::execute;

// Run for a new game and by create_db_from_state. The INSERT statements and the reads in load_db
// go by column position, so a column added or moved here must be changed there too.
constexpr const char* kSchema[] = {
    "CREATE TABLE status( coin numeric, tuto numeric, time numeric );",
    "CREATE TABLE book( type numeric primary key, num numeric );",
    "CREATE TABLE power( type numeric primary key, lv numeric );",
    "CREATE TABLE seed( type numeric primary key, num numeric );",
    "CREATE TABLE unit( mad_index numeric primary key, now_grow_step, next_grow_step, "
    "now_unit_grow, seed_type, grow_type, unit_price, grow_up );",
    "CREATE TABLE grow( id numeric, type numeric, per numeric );",
    "CREATE TABLE furniture( id numeric primary key, type numeric);",
    "CREATE TABLE furniture_set( type numeric primary key, id numeric, pos_x numeric, pos_y "
    "numeric);",
};

// Level 1 for light (1), water (2) and machine (3), then one owned piece for each of five
// furniture types and the same piece in use: type 3 owns 21, and 21 stands at (120, 590). The
// owned rows are (id, type), the rows in use (type, id, x, y). Later saves only UPDATE the power
// and furniture_set rows, so they must exist from the start.
constexpr const char* kFirstRows[] = {
    "INSERT INTO power VALUES( 1, 1 );",
    "INSERT INTO power VALUES( 2, 1 );",
    "INSERT INTO power VALUES( 3, 1 );",
    "INSERT INTO furniture VALUES( 1, 1 );",
    "INSERT INTO furniture VALUES( 11, 2 );",
    "INSERT INTO furniture VALUES( 21, 3 );",
    "INSERT INTO furniture VALUES( 31, 4 );",
    "INSERT INTO furniture VALUES( 41, 5 );",
    "INSERT INTO furniture_set VALUES( 1, 1, 0, 0 );",
    "INSERT INTO furniture_set VALUES( 2, 11, 0, 0 );",
    "INSERT INTO furniture_set VALUES( 3, 21, 120, 590 );",
    "INSERT INTO furniture_set VALUES( 4, 31, 310, 200 );",
    "INSERT INTO furniture_set VALUES( 5, 41, 500, 460 );",
};

long now() { return static_cast<long>(engine::wallClock().now()); }

// Formats one statement and runs it.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void run(velmora::save::Database* db, const char* format, ...) {
  // vsnprintf cuts off text beyond the buffer, so a statement must stay under 256 characters with
  // its numbers filled in. Values go into the text unquoted, which suits the numbers passed here
  // but not strings.
  char sql[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(sql, sizeof sql, format, args);
  va_end(args);
  execute(db, sql);
}

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
int count(velmora::save::Database* db, const char* format, ...) {
  // The same limit as in run. The result serves as an existence test that decides whether a row is
  // inserted.
  char sql[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(sql, sizeof sql, format, args);
  va_end(args);
  return velmora::save::queryInt(db, sql);
}

// Tables come first, since the rows need them. The one status row starts with 300 coins and
// tutorial step 0, and all seed stocks start at 0.
void writeFirstStart(velmora::save::Database* db) {
  for (const char* sql : kSchema) execute(db, sql);
  run(db, "INSERT INTO status VALUES( 300, 0, %ld );", now());
  velmora::save::writeSeedRows(db, std::array<std::int32_t, GameData::kSeedKinds>{});
  for (const char* sql : kFirstRows) execute(db, sql);
}

// Reads every row of one query. Empty when the query cannot be prepared; `failed` is set when a row
// cannot be read (a damaged page), and then the whole load is dropped.
template <class Row>
std::optional<std::vector<Row>> readRows(velmora::save::Database* db, const char* sql, bool& failed,
                                         const std::function<Row(sqlite3_stmt*)>& read) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(velmora::save::sqliteOf(db), sql, -1, &stmt, nullptr) != SQLITE_OK) {
    // After a failed prepare the statement is null, and finalizing null does nothing.
    sqlite3_finalize(stmt);
    return std::nullopt;
  }
  std::vector<Row> rows;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) rows.push_back(read(stmt));
  // The loop ends both at the last row and on an error; only SQLITE_DONE means the table was read
  // to its end. Without this test a broken table would pass for a shorter one.
  if (rc != SQLITE_DONE) failed = true;
  sqlite3_finalize(stmt);
  return rows;
}

// The first two columns of a row, whose meaning depends on the table: coins and tutorial step in
// status, type and level in power, id and type in furniture.
struct IntPair {
  int first;
  int second;
};

IntPair readPair(sqlite3_stmt* stmt) {
  return {sqlite3_column_int(stmt, 0), sqlite3_column_int(stmt, 1)};
}

struct FurnitureSetRow {
  int type, id, x, y;
};

// Fills in the defaults for an empty path or passphrase. runSave calls it when a save is asked
// for, so a later useSaveFile does not redirect a save already waiting.
velmora::save::Location locationOf(const GameData& data) {
  const GameData::SaveFile& file = data.getSaveFile();
  return {data.saveFilePath(),
          file.passphrase.empty() ? velmora::build::kDbPassphrase : file.passphrase,
          file.plainForComparison, file.baseVfs};
}

void writeSeeds(velmora::save::Database* db, const std::array<std::int32_t, GameData::kSeedKinds>& seedNum) {
  velmora::save::writeSeedRows(db, seedNum);
}

}  // namespace

// What the save operations write, copied from the game state on the main thread when the save is
// asked for, so that the writer thread never reads the live state.
struct GameData::SaveState {
  long time = 0;  // the clock when the save was asked for
  int coin = 0, shineLevel = 0, waterLevel = 0, madLevel = 0;
  int floorId = 0, wallId = 0, chestId = 0, attachmentId = 0, tableId = 0;
  engine::Vec2 chestPos, attachmentPos, tablePos;
  std::array<std::int32_t, 10> seedNum{};
  std::vector<SavedUnit> units;
  std::map<std::int32_t, std::int32_t> book;
  std::map<std::int32_t, std::vector<std::int32_t>> furniture;
};

// Copies the state whole, whichever save asks, so that one closure type of data serves the small
// saves and the full one.
GameData::SaveState GameData::copyForSave() const {
  SaveState s;
  s.time = now();
  s.coin = coin;
  s.shineLevel = shineLevel;
  s.waterLevel = waterLevel;
  s.madLevel = madLevel;
  s.floorId = floorId;
  s.wallId = wallId;
  s.chestId = chestId;
  s.attachmentId = attachmentId;
  s.tableId = tableId;
  s.chestPos = chestPos;
  s.attachmentPos = attachmentPos;
  s.tablePos = tablePos;
  s.seedNum = seedNum;
  s.units.reserve(units.size());
  // The units are shared objects that go on growing during play, so their values are copied out;
  // copying the pointers would let the writer see later steps.
  for (const auto& unit : units) {
    s.units.push_back({unit->getMadIndex(), unit->getNowGrowStep(), unit->getNextGrowStep(),
                       int(unit->getNowUnitGrow()), unit->getSeedType(), unit->getGrowType(),
                       unit->getUnitPrice(), unit->getGrowUp()});
  }
  s.book = book;
  s.furniture = furniture;
  return s;
}

// The transaction runs on the save's writer thread for the process's game (writesInBackground),
// else at once; either way on a copy of the state, in the order the saves were asked for.
template <class Body>
void GameData::runSave(Body&& body) {
  // The captures are filled here, on the calling thread, and belong to the closure, which may run
  // after this call has returned. A body must therefore take its values from the state it is given
  // and not capture live game data.
  auto transaction = [where = locationOf(*this), state = copyForSave(), body = std::forward<Body>(body)] {
    velmora::save::Database* db = velmora::save::openDatabase(where, false);
    // A file that cannot be opened drops this save; the game state in memory is untouched, and a
    // later save brings its own newer copy.
    if (db == nullptr) return;
    sqlite3* connection = velmora::save::sqliteOf(db);
    // IMMEDIATE takes SQLite's write lock at the start, so a lock held elsewhere shows before the
    // first statement and not halfway through the save.
    if (sqlite3_exec(connection, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK) {
      body(db, state);
      // All of the save or none of it: a failed statement rolls the whole transaction back.
      if (velmora::save::failed(db) ||
          sqlite3_exec(connection, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Also reached when COMMIT itself fails, which can leave the transaction open.
        sqlite3_exec(connection, "ROLLBACK;", nullptr, nullptr, nullptr);
      }
    }
    velmora::save::closeDatabase(db);
  };
  if (writesInBackground) {
    velmora::save::Writer::instance().post(std::move(transaction));
    return;
  }
  waitForSaves();  // after the background saves of the same file, never beside them
  transaction();
}

void GameData::waitForSaves() {
  // Without a writer no save was ever handed over, so there is nothing to wait for and none is
  // made just for that.
  if (velmora::save::Writer* writer = velmora::save::Writer::ifMade()) writer->waitUntilIdle();
}

void GameData::init_db() {
  waitForSaves();
  namespace save = velmora::save;
  const save::Location where = locationOf(*this);
  // A valid file is kept for load_db, and an unavailable one is left alone too, so that no new
  // file takes its place. A file with the wrong key or damage makes room only once setAside has
  // returned a path; if that is empty, nothing is created.
  switch (save::inspectFile(where)) {
    case save::FileState::Valid:
    case save::FileState::Unavailable: return;
    case save::FileState::WrongKey:
    case save::FileState::Damaged:
      // Kept for inspection and recovery rather than overwritten; the game starts afresh.
      if (save::setAside(where.path).empty()) return;
      break;
    case save::FileState::Missing: {
      // A journal without its database belongs to no file that exists now.
      std::error_code ignored;
      // With the error code a failed removal is ignored instead of thrown.
      std::filesystem::remove(where.path + "-journal", ignored);
      break;
    }
  }
  save::createFile(where, writeFirstStart);
}

// Reads all tables into local rows, closes the file and only then touches the state, so a row that
// cannot be read in one table leaves everything as it was. Units and book entries are added to
// what is there, so both must be empty before the call, as they are in getInstance and after the
// clearing in reset.
void GameData::load_db() {
  waitForSaves();
  namespace save = velmora::save;
  const save::Location where = locationOf(*this);
  db = save::openDatabase(where, false);
  if (db == nullptr) return;
  // One transaction around the queries lets them all see the same state of the file.
  execute(db, "BEGIN;");
  bool failed = false;
  auto status = readRows<IntPair>(db, "SELECT * FROM status;", failed, readPair);
  auto seeds = readRows<IntPair>(db, "SELECT * FROM seed;", failed, readPair);
  auto unitRows = readRows<SavedUnit>(db, "SELECT * FROM unit;", failed, [](sqlite3_stmt* s) {
    // The columns in the order of the unit table in kSchema; the last one is stored as 1 or 0.
    return SavedUnit{sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 2),
                     sqlite3_column_int(s, 3), sqlite3_column_int(s, 4), sqlite3_column_int(s, 5),
                     sqlite3_column_int(s, 6), sqlite3_column_int(s, 7) == 1};
  });
  auto bookRows = readRows<IntPair>(db, "SELECT * FROM book;", failed, readPair);
  auto levels = readRows<IntPair>(db, "SELECT * FROM power;", failed, readPair);
  auto owned = readRows<IntPair>(db, "SELECT * FROM furniture;", failed, readPair);
  auto inUse = readRows<FurnitureSetRow>(db, "SELECT * FROM furniture_set;", failed,
                                         [](sqlite3_stmt* s) {
    return FurnitureSetRow{sqlite3_column_int(s, 0), sqlite3_column_int(s, 1),
                           sqlite3_column_int(s, 2), sqlite3_column_int(s, 3)};
  });
  execute(db, "COMMIT;");
  save::closeDatabase(db);
  // The member is set only while loading, so no pointer to the closed connection stays behind.
  db = nullptr;
  if (failed) return;

  // The tables are applied one by one: one whose query could not be prepared has no value here,
  // and its fields keep what they held.
  if (status) {
    for (const IntPair& row : *status) {
      coin = row.first;
      tutoStep = row.second;
    }
  }
  if (seeds) {
    for (const IntPair& row : *seeds) {
      // The stored type is the array index, not the seed kind: the row of type 2 fills seedNum[2],
      // which getSeedNum(3) reads. Rows outside the array are skipped.
      if (row.first >= 0 && row.first < int(seedNum.size())) seedNum[std::size_t(row.first)] = row.second;
    }
  }
  if (unitRows) {
    for (const SavedUnit& row : *unitRows) {
      // A row from which restoreUnit makes no unit is passed over, and the others still load.
      if (auto unit = restoreUnit(row)) units.push_back(unit);
    }
  }
  if (bookRows) {
    for (const IntPair& row : *bookRows) book.insert({row.first, row.second});
  }
  if (levels) {
    for (const IntPair& row : *levels) {
      if (row.first == 1) shineLevel = row.second;
      if (row.first == 2) waterLevel = row.second;
      if (row.first == 3) madLevel = row.second;
    }
  }
  if (owned) {
    // The table holds id before type, the reverse of the parameters: the row (21, 3) becomes
    // addFurniture(3, 21).
    for (const IntPair& row : *owned) addFurniture(row.second, row.first);
  }
  if (inUse) {
    for (const FurnitureSetRow& row : *inUse) {
      // The coordinates were read as integers, so a position saved as 120.75 comes back as 120.
      const engine::Vec2 pos(float(row.x), float(row.y));
      switch (row.type) {
        // These numbers are the furniture types of kFirstRows. Floor and wall fill their place, so
        // the position is used from type 3 on.
        case 1: floorId = row.id; break;
        case 2: wallId = row.id; break;
        case 3: chestId = row.id; chestPos = pos; break;
        case 4: attachmentId = row.id; attachmentPos = pos; break;
        case 5: tableId = row.id; tablePos = pos; break;
        default: break;
      }
    }
  }
}

namespace {

// No WHERE is needed, as status has a single row. The time is that of the request, not of the
// moment the writer gets to it.
void writeCoins(velmora::save::Database* db, int coin, long time) {
  run(db, "UPDATE status SET coin=%d, time=%ld;", coin, time);
}

void writeLevels(velmora::save::Database* db, int shine, int water, int mad) {
  run(db, "UPDATE power SET lv=%d WHERE type=1;", shine);
  run(db, "UPDATE power SET lv=%d WHERE type=2;", water);
  run(db, "UPDATE power SET lv=%d WHERE type=3;", mad);
}

void insertUnit(velmora::save::Database* db, const SavedUnit& unit) {
  run(db, "INSERT INTO unit VALUES( %d, %d, %d, %d, %d, %d, %d, %d );", unit.madIndex, unit.nowGrowStep,
      unit.nextGrowStep, unit.nowUnitGrow, unit.seedType, unit.growType, unit.unitPrice, unit.growUp ? 1 : 0);
}

// Deleting first removes the rows of units no longer in the field. It relies on the transaction of
// runSave: if an insert fails, the rollback brings the old rows back.
void rewriteUnits(velmora::save::Database* db, const std::vector<SavedUnit>& units) {
  execute(db, "DELETE FROM unit;");
  for (const auto& unit : units) insertUnit(db, unit);
}

// Updates the row with the same mad_index or inserts a new one, and leaves other rows as they are;
// rewriteUnits is the one that removes rows.
void mergeUnits(velmora::save::Database* db, const std::vector<SavedUnit>& units) {
  for (const auto& unit : units) {
    if (count(db, "SELECT COUNT(*) FROM unit WHERE mad_index=%d", unit.madIndex) != 0) {
      run(db,
          "UPDATE unit SET now_grow_step=%d, next_grow_step=%d, now_unit_grow=%d, seed_type=%d, "
          "grow_type=%d, unit_price=%d, grow_up=%d WHERE mad_index=%d",
          unit.nowGrowStep, unit.nextGrowStep, unit.nowUnitGrow, unit.seedType, unit.growType, unit.unitPrice,
          unit.growUp ? 1 : 0, unit.madIndex);
    } else {
      insertUnit(db, unit);
    }
  }
}

// The numbers are totals, not additions, so writing the same book twice gives the same rows: a
// kind that went from 3 to 7 is stored as 7.
void writeBook(velmora::save::Database* db, const std::map<std::int32_t, std::int32_t>& book) {
  for (const auto& [kind, number] : book) {
    if (count(db, "SELECT COUNT(*) FROM book WHERE type=%d;", kind) != 0) {
      run(db, "UPDATE book SET num=%d WHERE type=%d;", number, kind);
    } else {
      run(db, "INSERT INTO book VALUES( %d, %d );", kind, number);
    }
  }
}

// Adds the rows of owned pieces the file does not hold yet; rows are never removed.
void writeOwnedFurniture(velmora::save::Database* db, const std::map<std::int32_t, std::vector<std::int32_t>>& furniture) {
  for (const auto& [type, ids] : furniture) {
    for (int id : ids) {
      // The id alone is the table's primary key, so the type plays no part in the search.
      if (count(db, "SELECT COUNT(*) FROM furniture WHERE id=%d", id) == 0) {
        run(db, "INSERT INTO furniture VALUES( %d, %d );", id, type);
      }
    }
  }
}

}  // namespace

void GameData::save_coin_db() {
  runSave([](Database* db, const SaveState& s) { writeCoins(db, s.coin, s.time); });
}

void GameData::save_tuto_db() {
  // Writes 15, the last tutorial step, whatever tutoStep holds, so this is for a finished tutorial
  // only.
  runSave([](Database* db, const SaveState& s) { run(db, "UPDATE status SET tuto=15, time=%ld;", s.time); });
}

void GameData::save_sub_db() {
  runSave([](Database* db, const SaveState& s) { writeLevels(db, s.shineLevel, s.waterLevel, s.madLevel); });
}

void GameData::save_seed_db() {
  runSave([](Database* db, const SaveState& s) { writeSeeds(db, s.seedNum); });
}

void GameData::save_unit_db() {
  runSave([](Database* db, const SaveState& s) { rewriteUnits(db, s.units); });
}

void GameData::save_field_db() {
  runSave([](Database* db, const SaveState& s) {
    rewriteUnits(db, s.units);
    writeSeeds(db, s.seedNum);
  });
}

void GameData::save_main_db() {
  // In one transaction, so the file never pairs the coins of one moment with the units of another.
  runSave([](Database* db, const SaveState& s) {
    writeCoins(db, s.coin, s.time);
    rewriteUnits(db, s.units);
  });
}

void GameData::save_book_db() {
  // As save_main_db, with the book added, so that an entry is stored together with the field and
  // the coins it belongs to.
  runSave([](Database* db, const SaveState& s) {
    writeCoins(db, s.coin, s.time);
    rewriteUnits(db, s.units);
    writeBook(db, s.book);
  });
}

void GameData::save_powerup_db() {
  runSave([](Database* db, const SaveState& s) {
    writeCoins(db, s.coin, s.time);
    writeLevels(db, s.shineLevel, s.waterLevel, s.madLevel);
  });
}

void GameData::save_furniture_db() {
  runSave([](Database* db, const SaveState& s) {
    writeCoins(db, s.coin, s.time);
    writeOwnedFurniture(db, s.furniture);
  });
}

void GameData::save_db() {
  runSave([](Database* db, const SaveState& s) { writeWholeState(db, s); });
}

void GameData::save_regist_db() {
  runSave([](Database* db, const SaveState& s) {
    // writeWholeState does not touch the tuto column, so the finished tutorial needs this
    // statement of its own.
    run(db, "UPDATE status SET tuto=15, time=%ld;", s.time);
    writeWholeState(db, s);
  });
}

// Static and fed only by the copied state, so it can run on the writer thread. It opens no
// transaction itself; called outside runSave, its statements would each be committed alone.
void GameData::writeWholeState(Database* db, const SaveState& s) {
  writeCoins(db, s.coin, s.time);
  writeSeeds(db, s.seedNum);
  writeBook(db, s.book);
  mergeUnits(db, s.units);
  writeOwnedFurniture(db, s.furniture);
  // Floor and wall store only their id; the three pieces after them store their position as well.
  run(db, "UPDATE furniture_set SET id=%d WHERE type=1;", s.floorId);
  run(db, "UPDATE furniture_set SET id=%d WHERE type=2;", s.wallId);
  run(db, "UPDATE furniture_set SET id=%d, pos_x=%f, pos_y=%f WHERE type=3;", s.chestId, double(s.chestPos.x),
      double(s.chestPos.y));
  run(db, "UPDATE furniture_set SET id=%d, pos_x=%f, pos_y=%f WHERE type=4;", s.attachmentId,
      double(s.attachmentPos.x), double(s.attachmentPos.y));
  run(db, "UPDATE furniture_set SET id=%d, pos_x=%f, pos_y=%f WHERE type=5;", s.tableId, double(s.tablePos.x),
      double(s.tablePos.y));
  writeLevels(db, s.shineLevel, s.waterLevel, s.madLevel);
}

bool GameData::create_db_from_state() {
  // Saves still waiting go into the old file first; one that ran later would put an older copy
  // into the new file.
  waitForSaves();
  return velmora::save::createFile(locationOf(*this), [this](velmora::save::Database* fresh) {
    for (const char* sql : kSchema) execute(fresh, sql);
    // Stores the tutorial step as it stands, unlike the saves that write 15. Plain inserts are
    // enough in this function, since the tables have just been created and are empty.
    run(fresh, "INSERT INTO status VALUES( %d, %d, %ld );", coin, tutoStep, now());
    run(fresh, "INSERT INTO power VALUES( 1, %d );", shineLevel);
    run(fresh, "INSERT INTO power VALUES( 2, %d );", waterLevel);
    run(fresh, "INSERT INTO power VALUES( 3, %d );", madLevel);
    velmora::save::writeSeedRows(fresh, seedNum);
    for (const auto& [kind, number] : book) {
      run(fresh, "INSERT INTO book VALUES( %d, %d );", kind, number);
    }
    // Gives the units the same flat form as the other saves. The range refers to a member of the
    // temporary copy, which keeps the whole copy alive until the loop ends.
    for (const SavedUnit& unit : copyForSave().units) insertUnit(fresh, unit);
    for (const auto& [type, ids] : furniture) {
      for (int id : ids) run(fresh, "INSERT INTO furniture VALUES( %d, %d );", id, type);
    }
    run(fresh, "INSERT INTO furniture_set VALUES( 1, %d, 0, 0 );", floorId);
    run(fresh, "INSERT INTO furniture_set VALUES( 2, %d, 0, 0 );", wallId);
    run(fresh, "INSERT INTO furniture_set VALUES( 3, %d, %f, %f );", chestId, double(chestPos.x),
        double(chestPos.y));
    run(fresh, "INSERT INTO furniture_set VALUES( 4, %d, %f, %f );", attachmentId,
        double(attachmentPos.x), double(attachmentPos.y));
    run(fresh, "INSERT INTO furniture_set VALUES( 5, %d, %f, %f );", tableId, double(tablePos.x),
        double(tablePos.y));
  });
}

void GameData::reset() {
  // A save of the old game still waiting would otherwise be written into the new file.
  waitForSaves();
  const std::string path = saveFilePath();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  // The journal must go with its database: SQLite could take a leftover one for an interrupted
  // transaction and play it back into the new file.
  std::filesystem::remove(path + "-journal", ignored);
  // load_db adds to these collections, so the old game's entries would otherwise mix with the new
  // rows.
  units.clear();
  book.clear();
  furniture.clear();
  // With the file removed, init_db finds none and creates it with the first rows, which load_db
  // then reads.
  init_db();
  load_db();
  // Set after loading, so these values hold even when load_db returned early without applying any
  // rows.
  tutoStep = 0;
  shineLevel = 1;
  waterLevel = 1;
  madLevel = 1;
}
