// Crash simulation of every save operation: at the n-th write or sync, for every n, the power
// fails (unsynced writes dropped or torn), the disk is full or an I/O error occurs. Afterwards the
// file must open with exactly the state before the operation or exactly the state after it.
#include "data/GameData.h"
#include "data/GameDataJson.h"
#include "data/SaveDatabase.h"
#include "fault_vfs.h"
#include "test_support.h"

#include <velmora/build_settings.h>

#include <gtest/gtest.h>

#include <ostream>

namespace velmora::testing {
namespace {

// The state numbered n: coins, units, seeds, book, levels and a furniture piece all follow n, so
// that any mix of two states is seen.
void setState(GameData& data, int n) {
  data.setCoin(1000 + n);
  data.setShineLevel(1 + n % 9);
  data.setMadLevel(1 + (n + 3) % 9);
  data.seedNum.fill(n);
  data.units.clear();
  for (int slot = 0; slot < 3 + n % 20; ++slot) {
    TumbitUnit* unit = TumbitUnit::create();
    unit->setBaseDataFromPlist(1);
    unit->setMadIndex(slot);
    unit->setNowGrowStep(n + slot);
    data.units.emplace_back(unit);
  }
  data.book[1 + n % 7] = n;
  data.addFurniture(3, 21 + n % 3);
  data.setChestPos(engine::Vec2(float(n), float(2 * n)));
}

struct Operation {
  const char* name;
  void (GameData::*save)();
};
// A failing case names its save operation, not the bytes of its member pointer.
void PrintTo(const Operation& op, std::ostream* out) { *out << op.name; }

const Operation kOperations[] = {
    {"save_db", &GameData::save_db},           {"save_main_db", &GameData::save_main_db},
    {"save_unit_db", &GameData::save_unit_db}, {"save_book_db", &GameData::save_book_db},
    {"save_seed_db", &GameData::save_seed_db}, {"save_coin_db", &GameData::save_coin_db},
    {"save_sub_db", &GameData::save_sub_db},   {"save_tuto_db", &GameData::save_tuto_db},
    {"save_powerup_db", &GameData::save_powerup_db},
    {"save_field_db", &GameData::save_field_db},
    {"save_regist_db", &GameData::save_regist_db},
};

struct FaultCase {
  const char* name;
  Fault fault;
};

const FaultCase kFaults[] = {
    {"power_loss", Fault::PowerLoss},
    {"torn_power_loss", Fault::TornPowerLoss},
    {"disk_full", Fault::DiskFull},
    {"io_error", Fault::IoError},
};

class SaveCrashSimulation : public SaveTest, public ::testing::WithParamInterface<Operation> {
 protected:
  // The state a fresh game loads from the file now.
  std::string loadedState() {
    auto data = makeData();
    data->init();
    data->load_db();
    return save::gameDataToJson(*data, false);
  }

  // Writes the old state with the ordinary file layer.
  void writeOldState() {
    std::filesystem::remove(hdbPath());
    auto data = startGame();
    setState(*data, 1);
    data->save_db();
  }

  // A game on the same file whose saves go through the fault layer, holding the new state.
  engine::RefPtr<GameData> gameWithNewState() {
    auto data = makeData();
    GameData::SaveFile file = data->getSaveFile();
    file.baseVfs = FaultVfs::kName;
    data->useSaveFile(file);
    data->init();
    data->load_db();
    setState(*data, 2);
    return data;
  }
};

TEST_P(SaveCrashSimulation, EveryFaultLeavesTheOldOrTheNewState) {
  FaultVfs& faults = FaultVfs::instance();
  const Operation& op = GetParam();

  writeOldState();
  const std::string oldState = loadedState();
  (gameWithNewState().get()->*op.save)();
  const std::string newState = loadedState();

  for (const FaultCase& f : kFaults) {
    int faultsSeen = 0;
    for (int n = 1; n < 500; ++n) {
      writeOldState();
      auto data = gameWithNewState();
      faults.arm(f.fault, n);
      (data.get()->*op.save)();
      const bool fired = faults.fired();
      faults.disarm();
      data = nullptr;
      if (!fired) break;  // the operation needs fewer than n writes and syncs
      ++faultsSeen;
      EXPECT_EQ(save::inspectFile({hdbPath(), build::kDbPassphrase, false}), save::FileState::Valid)
          << op.name << ", " << f.name << " at " << n;
      const std::string state = loadedState();
      EXPECT_TRUE(state == oldState || state == newState)
          << op.name << ", " << f.name << " at operation " << n << " gave\n" << state << "\nnot\n" << oldState
          << "\nnor\n" << newState;
    }
    EXPECT_GT(faultsSeen, 0) << op.name << " never wrote through the fault layer";
  }
}

INSTANTIATE_TEST_SUITE_P(EverySave, SaveCrashSimulation, ::testing::ValuesIn(kOperations),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace velmora::testing
