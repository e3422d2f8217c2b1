// The light and water rules: the light table's weights turn a scripted roll into an index of the
// seed's kind list; the water table gives the grow steps taken off a new unit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/files.h"
#include "engine/preferences.h"
#include "field_fixture.h"

namespace {

class FieldRules : public FieldTest {
 protected:
  // The uniform number whose roll 1 + u × 100 gives exactly n.
  static double rollOf(int n) { return (n - 0.5) / 100.0; }

  // Makes the data directory "data" (layout directory "csbtest") hold these tables, searched first.
  // Set after the field is built, since the field's layouts live under "csb2".
  void useTables(const std::string& light, const std::string& water) {
    const auto root = h.writableDir() / "tables";
    std::filesystem::create_directories(root / "data");
    std::ofstream(root / "data" / "light.plist") << light;
    std::ofstream(root / "data" / "water.plist") << water;
    std::vector<std::string> dirs = {root.string()};
    dirs.insert(dirs.end(), contentDirs.begin(), contentDirs.end());
    engine::Files::instance().setSearchPaths(dirs);
    engine::Preferences::instance().setStringForKey("CSB_DIR", "csbtest");
  }
  void TearDown() override {
    engine::Preferences::instance().deleteValueForKey("CSB_DIR");
    FieldTest::TearDown();
  }
  // The field's copies of the levels follow the game state at the next redraw.
  static void setLevels(MainLayer* layer, int light, int water) {
    GameData::getInstance()->setShineLevel(light);
    GameData::getInstance()->setWaterLevel(water);
    layer->setupUnitImage(false);
  }
};

const char* const kLightTable = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>1</key><dict><key>grow</key><array><integer>60</integer><integer>30</integer><integer>10</integer></array></dict>
  <key>2</key><dict><key>grow</key><array><integer>50</integer><integer>30</integer></array></dict>
</dict></plist>)";
const char* const kWaterTable = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>1</key><dict><key>grow</key><integer>30</integer></dict>
  <key>2</key><dict><key>grow</key><integer>0</integer></dict>
</dict></plist>)";

TEST_F(FieldRules, LightWeightsChooseTheKindIndex) {
  MainLayer* layer = enterField();
  useTables(kLightTable, kWaterTable);
  const struct {
    int level;
    int roll;
    int index;
  } cases[] = {
      {1, 1, 0},  {1, 60, 0}, {1, 61, 1},  {1, 90, 1},  {1, 91, 2},  {1, 100, 2},
      {2, 50, 0}, {2, 51, 1}, {2, 80, 1},  {2, 81, 2},  {2, 90, 2},  {2, 100, 2},  // sum 80: the count of weights
  };
  for (const auto& c : cases) {
    setLevels(layer, c.level, 1);
    h.random().push(rollOf(c.roll));
    EXPECT_EQ(layer->choiceGrowTypeByLight(), c.index) << "level " << c.level << ", roll " << c.roll;
    EXPECT_EQ(h.random().remaining(), 0u) << "one number per choice";
  }
}

TEST_F(FieldRules, ShippedLightTableAtLevelsOneAndThree) {
  MainLayer* layer = enterField();
  const struct {
    int level;
    int roll;
    int index;
  } cases[] = {{1, 1, 0}, {1, 100, 0}, {3, 70, 0}, {3, 71, 1}, {3, 95, 1}, {3, 96, 2}, {3, 100, 2}};
  for (const auto& c : cases) {
    setLevels(layer, c.level, 1);
    h.random().push(rollOf(c.roll));
    EXPECT_EQ(layer->choiceGrowTypeByLight(), c.index) << "level " << c.level << ", roll " << c.roll;
  }
}

TEST_F(FieldRules, TheFieldsCopyOfTheLevelCountsFromTheNextRedraw) {
  MainLayer* layer = enterField();
  GameData::getInstance()->setShineLevel(3);  // bought in the upgrade panel
  h.random().push(rollOf(80));
  EXPECT_EQ(layer->choiceGrowTypeByLight(), 0) << "still level 1 until the redraw";
  layer->setupUnitImage(false);
  h.random().push(rollOf(80));
  EXPECT_EQ(layer->choiceGrowTypeByLight(), 1);
}

TEST_F(FieldRules, WaterGivesTheGrowStepsOfItsLevel) {
  MainLayer* layer = enterField();
  const struct {
    int level;
    int steps;
  } shipped[] = {{1, 0}, {2, 6}, {3, 12}, {4, 18}};
  for (const auto& c : shipped) {
    setLevels(layer, 1, c.level);
    EXPECT_EQ(layer->growMinusByWater(), c.steps) << "level " << c.level;
  }
  useTables(kLightTable, kWaterTable);
  setLevels(layer, 1, 1);
  EXPECT_EQ(layer->growMinusByWater(), 30);
  setLevels(layer, 1, 2);
  EXPECT_EQ(layer->growMinusByWater(), 0);
  EXPECT_EQ(h.random().drawn(), 1u) << "only the water's first target drew a number";
}

TEST_F(FieldRules, AWaterOfThirtyShortensTheFirstThreeStagesByTen) {
  MainLayer* layer = enterField();
  useTables(kLightTable, kWaterTable);
  setLevels(layer, 1, 1);
  engine::Preferences::instance().deleteValueForKey("CSB_DIR");  // the seed list of data2
  TumbitUnit* unit = TumbitUnit::create();
  unit->setBaseDataFromPlist(1);
  const GrowStepData before = unit->getGrowStepData();
  engine::Preferences::instance().setStringForKey("CSB_DIR", "csbtest");
  unit->minusGrowStep(layer->growMinusByWater());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(unit->getGrowStepData().stepLength[i], before.stepLength[i] - 10) << i;
  EXPECT_EQ(unit->getGrowStepData().stepLength[3], before.stepLength[3]);
}

}  // namespace
