// The field's periodic update on calls exactly 0.5 s apart: the redraw on every third call, the
// saves about a second after a change and every 30 s, and no save during the tutorial. Saves are
// checked by loading the save file into a second GameData.
#include <gtest/gtest.h>

#include <velmora/build_settings.h>

#include <cstdint>
#include <string>

#include "data/SaveDatabase.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "field_fixture.h"

namespace {

class FieldUpdate : public FieldTest {
 protected:
  // Calls the field's update `n` times with dt = 0.5 s (no frames in between).
  void calls(MainLayer* layer, int n) {
    for (int i = 0; i < n; ++i) layer->update(0.5f);
  }
  // A column of the saved status row, read from this test's save file.
  std::int64_t savedStatus(const std::string& column) const {
    const velmora::save::Location where{(h.writableDir() / "hdb").string(), velmora::build::kDbPassphrase,
                                        false};
    velmora::save::Database* db = velmora::save::openDatabase(where, false);
    if (!db) return -1;
    const int value = velmora::save::queryInt(db, ("SELECT " + column + " FROM status;").c_str());
    velmora::save::closeDatabase(db);
    return value;
  }
  static engine::Node* picture(MainLayer* layer, int slot) {
    engine::Node* node = layer->getMainNode()->findByPath("Sprite_Bg/Sprite_Mad_" + std::to_string(slot + 1));
    return node ? node->getChildByTag(slot + 1) : nullptr;
  }
};

TEST_F(FieldUpdate, RedrawFallsOnEveryThirdCall) {
  TumbitUnit* unit = plant(4);
  MainLayer* layer = enterField();
  ASSERT_NE(layer, nullptr);
  engine::Node* first = picture(layer, 4);
  ASSERT_NE(first, nullptr) << "the entry draws every unit";
  EXPECT_FALSE(unit->getGrowUp());

  for (int round = 1; round <= 3; ++round) {
    unit->setGrowUp(true);  // the stage changed
    engine::RefPtr<engine::Node> before(picture(layer, 4));  // held, so a new picture cannot reuse its address
    calls(layer, 2);
    EXPECT_EQ(picture(layer, 4), before.get()) << "round " << round << ": no redraw on calls 1 and 2";
    EXPECT_TRUE(unit->getGrowUp());
    EXPECT_FLOAT_EQ(layer->getRedrawTimer(), 1.0f) << "1.0 is not above 1.0";
    calls(layer, 1);
    EXPECT_NE(picture(layer, 4), before.get()) << "round " << round << ": redrawn on call 3";
    EXPECT_FALSE(unit->getGrowUp());
    EXPECT_FLOAT_EQ(layer->getRedrawTimer(), 0.0f);
  }
}

TEST_F(FieldUpdate, UnchangedUnitsAreNotRedrawn) {
  plant(7);
  MainLayer* layer = enterField();
  engine::Node* drawn = picture(layer, 7);
  calls(layer, 9);
  EXPECT_EQ(picture(layer, 7), drawn);
}

TEST_F(FieldUpdate, RedrawShowsCoinsAndNewFacilityLevels) {
  MainLayer* layer = enterField();
  GameData::getInstance()->setCoin(4321);
  GameData::getInstance()->setShineLevel(4);
  GameData::getInstance()->setWaterLevel(7);
  calls(layer, 3);
  auto* coin = layer->getHeaderNode()->find<engine::Label>("Sprite_Coin_Win/Text_Coin");
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->getString(), "4321");
  auto& frames = engine::SpriteFrameCache::instance();
  EXPECT_EQ(layer->getShineSprite()->getSpriteFrame(), frames.getSpriteFrameByName("csb2/powerup/shine_04.png"));
  EXPECT_EQ(layer->getWaterSprite()->getSpriteFrame(), frames.getSpriteFrameByName("csb2/powerup/water_07.png"));
}

TEST_F(FieldUpdate, UnitsAreSavedAboutASecondAfterTheirRedraw) {
  plant(12);
  MainLayer* layer = enterField();  // the entry draws the unit: the unit save is pending
  EXPECT_TRUE(layer->getUnitSavePending());
  calls(layer, 2);
  EXPECT_TRUE(ReopenedSave()->units.empty()) << "1.0 s is not above 1.0";
  calls(layer, 1);
  EXPECT_FALSE(layer->getUnitSavePending());
  ReopenedSave saved;
  ASSERT_EQ(saved->units.size(), 1u);
  EXPECT_EQ(saved->units[0]->getMadIndex(), 12);
  EXPECT_EQ(saved->units[0]->getNowUnitGrow(), UNIT_GROW_FULL);
}

TEST_F(FieldUpdate, CoinsAreSavedAboutASecondAfterAHarvest) {
  MainLayer* layer = enterField();
  calls(layer, 3);  // the entry's unit save is out of the way
  h.clock().advance(600);
  GameData::getInstance()->setCoin(777);
  layer->markMainSave(false);  // what a harvest does
  calls(layer, 2);
  EXPECT_EQ(ReopenedSave()->getCoin(), 300);
  calls(layer, 1);
  EXPECT_FALSE(layer->getMainSavePending());
  EXPECT_EQ(ReopenedSave()->getCoin(), 777);
  EXPECT_EQ(savedStatus("time"), h.clock().now()) << "the coin save stamps the time";
}

// After each save its timer starts again: a change nothing asks to save stays unsaved.
TEST_F(FieldUpdate, ASaveWaitsForItsNextCause) {
  plant(3);
  MainLayer* layer = enterField();
  calls(layer, 3);  // the entry's unit save
  GameData* data = GameData::getInstance();
  data->setCoin(777);
  layer->markMainSave(false);
  calls(layer, 3);  // the coin save
  ASSERT_EQ(ReopenedSave()->getCoin(), 777);

  data->setCoin(888);
  data->setMadLevel(5);  // saved with the units
  calls(layer, 6);
  ReopenedSave saved;
  EXPECT_EQ(saved->getCoin(), 777) << "the coin save ran again";
  EXPECT_EQ(saved->getMadLevel(), 1) << "the unit save ran again";
}

TEST_F(FieldUpdate, ADiscoverySavesTheBookWithTheCoins) {
  MainLayer* layer = enterField();
  calls(layer, 3);
  GameData::getInstance()->setCoin(450);
  GameData::getInstance()->addUnit(7, 1);
  layer->markMainSave(true);
  calls(layer, 3);
  EXPECT_FALSE(layer->getBookSavePending());
  ReopenedSave saved;
  EXPECT_EQ(saved->getCoin(), 450);
  EXPECT_EQ(saved->book.count(7), 1u);
}

TEST_F(FieldUpdate, EverythingIsSavedEveryThirtySeconds) {
  MainLayer* layer = enterField();
  calls(layer, 3);  // the entry's unit save
  GameData::getInstance()->setMadLevel(5);
  plant(3)->setGrowUp(false);  // a unit that no redraw would save
  calls(layer, 57);            // 30.0 s since the entry
  EXPECT_EQ(ReopenedSave()->getMadLevel(), 1);
  EXPECT_TRUE(ReopenedSave()->units.empty());
  calls(layer, 1);  // 30.5 s
  EXPECT_FLOAT_EQ(layer->getSaveTimer(), 0.0f);
  ReopenedSave saved;
  EXPECT_EQ(saved->getMadLevel(), 5);
  EXPECT_EQ(saved->units.size(), 1u);
}

TEST_F(FieldUpdate, NothingIsSavedDuringTheTutorial) {
  GameData::getInstance()->setTutoStep(7);
  plant(20);
  MainLayer* layer = enterField();
  GameData::getInstance()->setCoin(999);
  GameData::getInstance()->addUnit(3, 1);
  GameData::getInstance()->setShineLevel(2);
  layer->markMainSave(true);
  for (int i = 0; i < 70; ++i) {
    if (i % 4 == 0) GameData::getInstance()->units.front()->setGrowUp(true);
    layer->update(0.5f);
  }
  EXPECT_FALSE(layer->getMainSavePending());
  EXPECT_FALSE(layer->getBookSavePending());
  ReopenedSave saved;
  EXPECT_EQ(saved->getCoin(), 300);
  EXPECT_TRUE(saved->units.empty());
  EXPECT_TRUE(saved->book.empty());
  EXPECT_EQ(saved->getShineLevel(), 1);
}

TEST_F(FieldUpdate, StoppedMusicIsRestartedAtTheRedraw) {
  MainLayer* layer = enterField();
  const std::string music = AudioManager::getBgmPath(AudioManager::BGM_MAIN);
  EXPECT_EQ(playCount(music), 1);
  sound->finish(AudioManager::getInstance()->getBgmId());
  h.tick();  // the finish report arrives
  calls(layer, 3);
  EXPECT_EQ(playCount(music), 2);
  GameData::getInstance()->setBgmCheckFlg(false);  // a reward video plays
  sound->finish(AudioManager::getInstance()->getBgmId());
  h.tick();
  calls(layer, 3);
  EXPECT_EQ(playCount(music), 2);
}

TEST_F(FieldUpdate, ThePeriodicUpdateRunsEveryHalfSecondWhileTheFieldIsOnScreen) {
  engine::RefPtr<MainLayer> layer(enterField());  // held past its scene
  EXPECT_TRUE(layer->isScheduled(MainLayer::kUpdateKey));
  h.advance(1.0);
  EXPECT_GT(layer->getRedrawTimer(), 0.4f);
  engine::Director::instance().replaceScene(engine::Scene::create());
  h.tick();
  EXPECT_FALSE(layer->isScheduled(MainLayer::kUpdateKey));
}

}  // namespace
