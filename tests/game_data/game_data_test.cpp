// GameData's in-memory rules: defaults, caps, the book and furniture lists, time accounting.
#include "data/GameData.h"

#include "test_support.h"

#include <engine/preferences.h>

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

// Each case starts from makeData and init alone. No save file is created or loaded, so coins start
// at 0 here and not at the 300 of a first start with a file.
class GameDataRules : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    data = makeData();
    data->init();
  }
  // A unit of seed 1 (lengths 30, 30, 30, 180) held by the field.
  TumbitUnit* plant() {
    TumbitUnit* unit = TumbitUnit::create();
    unit->setBaseDataFromPlist(1);
    // The list takes its own reference, so the raw pointer handed back stays usable as long as the
    // unit is listed.
    data->units.emplace_back(unit);
    return unit;
  }
  engine::RefPtr<GameData> data;
};

TEST_F(GameDataRules, ConstructionAndInitGiveTheNewGameValues) {
  engine::RefPtr<GameData> fresh(new GameData());
  // The RefPtr holds its own reference, so the one from new is given up here; the object then goes
  // away with the RefPtr.
  fresh->release();
  EXPECT_TRUE(fresh->getBgmCheckFlg());
  EXPECT_EQ(fresh->getChestPos(), engine::Vec2(0, 0));
  for (int kind = 1; kind <= GameData::kSeedKinds; ++kind) EXPECT_EQ(fresh->getSeedNum(kind), 0);
  EXPECT_TRUE(fresh->units.empty());

  // Both preferences must be in place before init, which copies them into the object.
  engine::Preferences::instance().setStringForKey("UUID", "device-7");
  engine::Preferences::instance().setIntegerForKey("PASS", 4242);
  // Construction gives true, so only a false set here can show that init does not touch the flag.
  fresh->setBgmCheckFlg(false);
  ASSERT_TRUE(fresh->init());
  EXPECT_EQ(fresh->getUuid(), "device-7");
  EXPECT_EQ(fresh->getPass(), 4242);
  EXPECT_FALSE(fresh->getBgmCheckFlg()) << "init leaves the flag as it was";
  EXPECT_EQ(fresh->getCoin(), 0);
  EXPECT_EQ(fresh->getShineLevel(), 1);
  EXPECT_EQ(fresh->getWaterLevel(), 1);
  EXPECT_EQ(fresh->getMadLevel(), 1);
  EXPECT_EQ(fresh->getTutoStep(), 0);
  EXPECT_TRUE(fresh->getShowFirstTime());
  EXPECT_FALSE(fresh->getFeaver());
  EXPECT_FALSE(fresh->getGravityFlg());
  EXPECT_EQ(fresh->getFloorId(), 1);
  EXPECT_EQ(fresh->getWallId(), 11);
  EXPECT_EQ(fresh->getChestId(), 21);
  EXPECT_EQ(fresh->getAttachmentId(), 31);
  EXPECT_EQ(fresh->getTableId(), 41);
  EXPECT_EQ(fresh->getToken(), "");
}

TEST_F(GameDataRules, AddCoinCapsAboveButNotBelow) {
  struct Case {
    int start, delta, expected;
  };
  // 999,999,998 + 5 is cut to 999,999,999, while 100 - 300 stays at -200 because there is no
  // floor. The fourth case adds up to 2,999,999,999, more than a 32-bit int holds, so the cap must
  // not depend on a sum computed in int.
  const Case cases[] = {
      {999'999'998, 5, 999'999'999}, {100, -300, -200}, {0, 999'999'999, 999'999'999},
      {999'999'999, 2'000'000'000, 999'999'999}, {10, 5, 15},
  };
  for (const Case& c : cases) {
    data->setCoin(c.start);
    data->addCoin(c.delta);
    EXPECT_EQ(data->getCoin(), c.expected) << c.start << " + " << c.delta;
  }
}

TEST_F(GameDataRules, LevelsStopAtTen) {
  struct Case {
    void (GameData::*add)(int);
    int (GameData::*get)() const;
    void (GameData::*set)(int);
  };
  const Case cases[] = {
      {&GameData::addShineLevel, &GameData::getShineLevel, &GameData::setShineLevel},
      {&GameData::addWaterLevel, &GameData::getWaterLevel, &GameData::setWaterLevel},
      {&GameData::addMadLevel, &GameData::getMadLevel, &GameData::setMadLevel},
  };
  // Member pointers put the three levels through the same two steps: 9 + 3 would be 12 and stops
  // at 10, while 4 + 2 gives a plain 6.
  for (const Case& c : cases) {
    ((*data).*c.set)(9);
    ((*data).*c.add)(3);
    EXPECT_EQ(((*data).*c.get)(), 10);
    ((*data).*c.set)(4);
    ((*data).*c.add)(2);
    EXPECT_EQ(((*data).*c.get)(), 6);
  }
}

// The limits belong to the add methods. A level of 42 passes the setter although addShineLevel
// stops at 10, so callers of the setters must bring values already in range.
TEST_F(GameDataRules, SettersStoreUnchecked) {
  data->setShineLevel(42);
  data->setCoin(-5);
  EXPECT_EQ(data->getShineLevel(), 42);
  EXPECT_EQ(data->getCoin(), -5);
}

TEST_F(GameDataRules, BookCountsHarvestsPerKind) {
  EXPECT_TRUE(data->isNew(7));
  data->addUnit(7, 1);
  data->addUnit(7, 1);
  data->addUnit(3, 4);
  EXPECT_FALSE(data->isNew(7));
  // The second argument is the amount to add: kind 7 gets 1 + 1 = 2 and kind 3 gets 4 in one call.
  EXPECT_EQ(data->book, (std::map<std::int32_t, std::int32_t>{{3, 4}, {7, 2}}));
}

TEST_F(GameDataRules, FurnitureKeepsEachIdOnceInOrderAcquired) {
  data->addFurniture(3, 22);
  data->addFurniture(3, 22);
  data->addFurniture(3, 21);
  data->addFurniture(1, 2);
  // The second 22 is ignored, and 22 stays ahead of 21 because the list follows the order of
  // arrival, not the ids.
  EXPECT_EQ(data->furniture[3], (std::vector<std::int32_t>{22, 21}));
  EXPECT_EQ(data->furniture[1], (std::vector<std::int32_t>{2}));
}

TEST_F(GameDataRules, SeedStockIsIndexedByKindMinusOne) {
  data->addSeedNum(3, 5);
  data->addSeedNum(3, -7);
  data->addSeedNum(10, 1);
  // 5 - 7 leaves -2, so the stock has no floor at zero. Kind 3 sits at index 2.
  EXPECT_EQ(data->seedNum[2], -2);
  EXPECT_EQ(data->getSeedNum(3), -2);
  EXPECT_EQ(data->getSeedNum(10), 1);
}

TEST_F(GameDataRules, HalfSecondFramesStepOnTheThirdFrameAndDropTheExcess) {
  TumbitUnit* unit = plant();
  data->addSecond(0.5f);
  data->addSecond(0.5f);
  // 0.5 is exact in a float, so two frames make exactly 1.0 and the strict comparison does not
  // fire. The third frame reaches 1.5, gives one step and sets the time back to 0, losing the half
  // second.
  EXPECT_EQ(unit->getNowGrowStep(), 0) << "1.0 is not more than one second";
  EXPECT_FLOAT_EQ(data->getPastTime(), 1.0f);
  data->addSecond(0.5f);
  EXPECT_EQ(unit->getNowGrowStep(), 1);
  EXPECT_EQ(data->getPastTime(), 0.0f);
  EXPECT_EQ(data->getSaveSycle(), 0.0f);
  // Six frames of 0.5 s give two steps, not three.
  for (int i = 0; i < 6; ++i) data->addSecond(0.5f);
  EXPECT_EQ(unit->getNowGrowStep(), 3);
}

TEST_F(GameDataRules, OneLongFrameGivesOneStep) {
  TumbitUnit* unit = plant();
  // Elapsed time is tested once per call and not worked off in a loop, so ten seconds still count
  // as one step.
  data->addSecond(10.0f);
  EXPECT_EQ(unit->getNowGrowStep(), 1);
}

TEST_F(GameDataRules, SaveTimeIsRefreshedEachSecondAndFlushed) {
  engine::Preferences& preferences = engine::Preferences::instance();
  data->addSecond(0.6f);
  EXPECT_FALSE(preferences.hasKey("saveTime"));
  // The clock moves between the two frames, so the stored value shows that the time is read when
  // the sum passes one second (0.6 + 0.6 = 1.2).
  clock->set(1'766'000'123);
  data->addSecond(0.6f);
  EXPECT_EQ(preferences.getIntegerForKey("saveTime"), 1'766'000'123);
  // Flushed: a store reopened from the file sees it.
  const std::string file = preferences.filePath();
  preferences.close();
  preferences.open(file);
  EXPECT_EQ(preferences.getIntegerForKey("saveTime"), 1'766'000'123);
}

TEST_F(GameDataRules, PastSecondsGoToEveryUnitInOneCall) {
  TumbitUnit* first = plant();
  TumbitUnit* second = plant();
  data->addPastSecond(1000);
  for (TumbitUnit* unit : {first, second}) {
    // 1000 steps are well past the 270 that the four lengths of seed 1 add up to, yet the stage
    // moves on just once.
    EXPECT_EQ(unit->getNowGrowStep(), 1000);
    EXPECT_EQ(unit->getNowUnitGrow(), UNIT_GROW_SPROUT) << "one stage per call";
  }
}

TEST_F(GameDataRules, UnitsAreRetainedWhileListed) {
  TumbitUnit* unit = plant();
  const auto held = unit->getReferenceCount();
  // This extra reference keeps the unit alive after the list is cleared, so its count can still be
  // read. One retain and one dropped list reference cancel out, which is why the count equals the
  // earlier one.
  unit->retain();
  data->units.clear();
  EXPECT_EQ(unit->getReferenceCount(), held);
  unit->release();
}

}  // namespace
}  // namespace velmora::testing
