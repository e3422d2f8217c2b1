// The cost of the save file's encryption: save_main_db with a full field of 25 units and load_db
// of a full save, each against the same statements on an unencrypted SQLite file in the same run.
// Both files live in the same temporary folder and use the same connection settings (full
// synchronous commits, rollback journal), so the ratio is the cipher's share.
#include "data/GameData.h"

#include <engine/files.h>
#include <engine/preferences.h>

#include "bench_report.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Files {
  Files() {
    std::random_device random;
    dir = fs::temp_directory_path() / ("velmora-save-bench-" + std::to_string(random()));
    fs::create_directories(dir);
    engine::Files::instance().setSearchPaths({VELMORA_BENCH_CONTENT_DIR});
    engine::Preferences::instance().open((dir / "preferences.xml").string());
  }
  ~Files() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

// A full game: 25 units, a book of 20 kinds, every seed stocked, extra furniture.
engine::RefPtr<GameData> fullGame(const fs::path& path, bool plain) {
  engine::RefPtr<GameData> data(new GameData());
  data->release();
  data->useSaveFile({path.string(), "", plain});
  data->init_db();
  data->init();
  data->load_db();
  data->setCoin(123456);
  for (int slot = 0; slot < 25; ++slot) {
    TumbitUnit* unit = TumbitUnit::create();
    unit->setBaseDataFromPlist(1 + slot % 3);
    unit->choiceGrowType(0);
    unit->setMadIndex(slot);
    unit->addStep(slot * 7);
    data->units.emplace_back(unit);
  }
  for (int kind = 1; kind <= 20; ++kind) data->addUnit(kind, kind * 3);
  for (int kind = 1; kind <= 10; ++kind) data->addSeedNum(kind, kind);
  for (int id = 2; id < 10; ++id) data->addFurniture(1, id);
  data->save_db();
  return data;
}

bool isPlainSqlite(const fs::path& path) {
  char header[16] = {};
  std::ifstream(path, std::ios::binary).read(header, sizeof header);
  return std::string(header, sizeof header) == std::string("SQLite format 3\0", 16);
}

bool holdsTheFullGame(const fs::path& path, bool plain) {
  engine::RefPtr<GameData> data(new GameData());
  data->release();
  data->useSaveFile({path.string(), "", plain});
  data->init();
  data->load_db();
  return data->units.size() == 25 && data->book.size() == 20;
}

template <class Op>
void compare(benchmark::State& state, const char* name, Op op) {
  Files files;
  auto encrypted = fullGame(files.dir / "hdb", false);
  auto plain = fullGame(files.dir / "plain", true);
  Clock::duration encryptedTime{}, plainTime{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    op(*encrypted);
    auto t1 = Clock::now();
    op(*plain);
    auto t2 = Clock::now();
    encryptedTime += t1 - t0;
    plainTime += t2 - t1;
  }
  // The ratio means something only when one file is encrypted, the other plain, and both hold the
  // whole game after the timed work.
  if (!velmora::bench::require(state, !isPlainSqlite(files.dir / "hdb") && isPlainSqlite(files.dir / "plain"),
                               "one encrypted and one plain save file") ||
      !velmora::bench::require(
          state, holdsTheFullGame(files.dir / "hdb", false) && holdsTheFullGame(files.dir / "plain", true),
          "both files hold the full game"))
    return;
  const double n = double(state.iterations());
  const double encryptedUs = std::chrono::duration<double, std::micro>(encryptedTime).count() / n;
  const double plainUs = std::chrono::duration<double, std::micro>(plainTime).count() / n;
  state.counters[std::string("BENCH:") + name + "_vs_plain:ratio"] = encryptedUs / plainUs;
  state.counters[std::string("BENCH:") + name + "_encrypted:us"] = encryptedUs;
  state.counters[std::string("BENCH:") + name + "_plain:us"] = plainUs;
}

void BM_SaveMainDb(benchmark::State& state) {
  compare(state, "save_main_db", [](GameData& data) {
    data.addCoin(1);
    data.save_main_db();
  });
}

void BM_LoadDb(benchmark::State& state) {
  compare(state, "load_db", [](GameData& data) {
    data.units.clear();
    data.book.clear();
    data.furniture.clear();
    data.load_db();
  });
}

BENCHMARK(BM_SaveMainDb)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadDb)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace

VELMORA_BENCH_MAIN()
