// The product theme's seed list and unit catalogue loaded through the game's own unit code, found
// the way the game finds them: ResourcesManager's data directory under the content search path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/ContentCounts.h"
#include "data/GameData.h"
#include "engine/files.h"
#include "engine/plist.h"
#include "engine/preferences.h"
#include "engine/ref.h"
#include "resources/ResourcesManager.h"
#include "support/source_dir.h"
#include "units/TumbitUnit.h"

namespace {

class ShippedUnitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Files::instance().setSearchPaths({velmora::testing::sourceDir() + "/content/"});
    // The process id keeps test processes running side by side from sharing a preferences file.
    folder_ = std::filesystem::temp_directory_path() /
              ("velmora_shipped_units_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    engine::Preferences::instance().open((folder_ / "preferences.xml").string());
  }
  void TearDown() override {
    // The pool is drained first, so that the units it still holds are let go before the
    // preferences close. The folder goes last, once its file is no longer open.
    engine::AutoreleasePool::current().drain();
    engine::Preferences::instance().close();
    std::filesystem::remove_all(folder_);
  }

  // The RefPtr holds the unit on its own, independent of the autorelease pool. The unit has its
  // seed data but no chosen kind yet, so callers go on with choiceGrowType.
  static engine::RefPtr<TumbitUnit> plant(int seed) {
    engine::RefPtr<TumbitUnit> unit(TumbitUnit::create());
    if (unit) unit->setBaseDataFromPlist(seed);
    return unit;
  }

  // The water value of a level, as the field reads it.
  static int water(int level) {
    const engine::PlistResult table = engine::readPlistFile(
        ResourcesManager::sharedManager()->getDataFilePath() + "/water.plist");
    EXPECT_TRUE(table.ok()) << table.error;
    return static_cast<int>(table.root[std::to_string(level)]["grow"].asInt());
  }

  std::filesystem::path folder_;
};

TEST_F(ShippedUnitsTest, EverySeedBecomesEachOfItsKindsWithCatalogueData) {
  for (int seed = 1; seed <= content::kSeedKinds; ++seed) {
    const engine::RefPtr<TumbitUnit> probe = plant(seed);
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->getSeedType(), seed);
    EXPECT_FALSE(probe->getSeedName().empty()) << "seed " << seed;
    ASSERT_EQ(probe->getGrowTypeList().size(), std::size_t(content::kKindsPerSeed)) << "seed " << seed;
    for (int index = 0; index < content::kKindsPerSeed; ++index) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " index " + std::to_string(index));
      // A fresh unit for each index, so that nothing left by the previous choice can make this one
      // pass. The probe above only supplies the seed's general data and the length of its list.
      const engine::RefPtr<TumbitUnit> unit = plant(seed);
      unit->choiceGrowType(index);
      EXPECT_EQ(unit->getGrowType(), unit->getGrowTypeList()[index]);
      EXPECT_FALSE(unit->getUnitName().empty());
      EXPECT_FALSE(unit->getUnitExplain().empty());
      EXPECT_GT(unit->getUnitPrice(), 0);
    }
  }
}

TEST_F(ShippedUnitsTest, TutorialFirstUnitIsTheFirstKindOfSeedOne) {
  const engine::RefPtr<TumbitUnit> unit = plant(1);
  unit->choiceGrowType(0);
  EXPECT_EQ(unit->getGrowType(), 1);
  // Name and kind are fixed here on purpose of the check: renaming or reordering the first entry
  // in the tables needs a change here too.
  EXPECT_EQ(unit->getUnitName(), "しろネコ");
}

TEST_F(ShippedUnitsTest, WitheredKindPaysOneCoin) {
  const engine::RefPtr<TumbitUnit> unit = plant(3);
  // An ordinary kind is chosen first, so the kind and the price of 1 checked below can only come
  // from the withered entry replacing it.
  unit->choiceGrowType(2);
  unit->setKareDataFromPlist(content::kWitheredKind);
  EXPECT_EQ(unit->getGrowType(), content::kWitheredKind);
  EXPECT_EQ(unit->getUnitPrice(), 1);
  EXPECT_FALSE(unit->getUnitName().empty());
}

TEST_F(ShippedUnitsTest, FullWaterStillGrowsEverySeedThroughEachStageInOrder) {
  const int strongest = water(GameData::kLevelCap);
  // With a value of zero nothing would be shortened, and the checks below would pass without
  // testing the water.
  ASSERT_GT(strongest, 0);
  for (int seed = 1; seed <= content::kSeedKinds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const engine::RefPtr<TumbitUnit> unit = plant(seed);
    unit->choiceGrowType(0);
    const GrowStepData full = unit->getGrowStepData();
    unit->minusGrowStep(strongest);
    const GrowStepData watered = unit->getGrowStepData();
    for (int stage = 0; stage < 3; ++stage) EXPECT_GE(watered.stepLength[stage], 1);
    // Water shortens the three growing stages only; the time a grown unit waits before withering
    // stays whole.
    EXPECT_EQ(watered.stepLength[3], full.stepLength[3]);
    // One step at a time: grown after the three shortened stages, withered after the grown wait.
    const int grownAt = watered.stepLength[0] + watered.stepLength[1] + watered.stepLength[2];
    int steps = 0;
    // The bound ends the loop one step after the expected moment, so a unit that never grows fails
    // the count below instead of looping forever. With stages of 4, 4 and 4 steps and a wait of
    // 20, it must be grown at exactly step 12 and withered at step 32.
    while (unit->getNowUnitGrow() != UNIT_GROW_FULL && steps <= grownAt) {
      unit->addStep(1);
      ++steps;
    }
    EXPECT_EQ(steps, grownAt);
    // The count carries on from the first loop, so the limit and the expected value are totals
    // since planting.
    while (unit->getNowUnitGrow() == UNIT_GROW_FULL && steps <= grownAt + full.stepLength[3]) {
      unit->addStep(1);
      ++steps;
    }
    EXPECT_EQ(steps, grownAt + full.stepLength[3]);
    EXPECT_EQ(unit->getNowUnitGrow(), UNIT_GROW_WITHER);
  }
}

}  // namespace
