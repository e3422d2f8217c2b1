// Harvest on the field: which touches harvest (the slot scan), what one harvest does (voice, coin
// and its label, the flight and fall of the picture, book and discovery counts, the discovery
// panel), traces across several units, the saves and the bonus chance after the tutorial, coins that
// are still flying when the field is left, and the bonus offer without a reward video.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/label.h"
#include "engine/preferences.h"
#include "engine/sprite.h"
#include "field_fixture.h"
#include "panels/BonusLayer.h"
#include "panels/DiscoveryLayer.h"
#include "support/temp_dir.h"

namespace {

constexpr int kCatSlot = 20;  // slot 21, bottom left

class FieldHarvest : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    engine::Preferences::instance().setBoolForKey("bonus_chance", false);
    h.random().setFallback(0);
  }

  // A unit of kind `kind` with price `price` in `slot` at `stage`.
  TumbitUnit* cat(int slot, int kind, int price, S_UNIT_GROW stage = UNIT_GROW_FULL) {
    TumbitUnit* unit = plant(slot, stage);
    unit->setGrowType(kind);
    unit->setUnitPrice(price);
    return unit;
  }
  engine::Node* slot(int index) const {
    return field()->getMainNode()->findByPath("Sprite_Bg/Sprite_Mad_" + std::to_string(index + 1));
  }
  engine::Vec2 slotCentre(int index) const { return h.centreOf(slot(index)); }
  // A point `share` of the slot's height above its top edge, in world space.
  engine::Vec2 aboveSlot(int index, float share) const {
    engine::Node* s = slot(index);
    const engine::Rect box = s->getBoundingBox();
    return s->getParent()->convertToWorldSpace({box.midX(), box.maxY() + box.size.height * share});
  }
  bool hasUnitIn(int index) const {
    for (const auto& u : GameData::getInstance()->units)
      if (u->getMadIndex() == index) return true;
    return false;
  }
  template <class T>
  T* panelOnField() const {
    for (const auto& child : field()->getChildren())
      if (auto* panel = dynamic_cast<T*>(child.get())) return panel;
    return nullptr;
  }
  engine::Label* coinLabel() const {
    for (const auto& child : field()->getChildren())
      if (auto* label = dynamic_cast<engine::Label*>(child.get())) return label;
    return nullptr;
  }
  int voices() const {
    int n = 0;
    for (int j = 0; j <= 12; ++j) n += playCount(AudioManager::getJinglePath(j));
    return n;
  }
};

// A stage 3 unit of kind 7 at price 120, touched once, as a new kind and as a known one.
TEST_F(FieldHarvest, OneTouchHarvestsAGrownUnit) {
  for (bool known : {false, true}) {
    SCOPED_TRACE(known ? "known kind" : "new kind");
    GameData* data = GameData::getInstance();
    data->book.clear();
    if (known) data->book[7] = 2;
    data->setCoin(300);
    data->setGetTumbitNum(0);
    cat(kCatSlot, 7, 120);
    MainLayer* layer = enterField();
    ASSERT_TRUE(slot(kCatSlot)->getChildByTag(kCatSlot + 1));
    sound->clearPlays();

    h.random().push(0.99);  // the voice: 9 + floor(4 * 0.99) = 12
    h.touch(slotCentre(kCatSlot));
    EXPECT_EQ(playCount(AudioManager::getJinglePath(12)), 1);
    EXPECT_FALSE(hasUnitIn(kCatSlot));
    EXPECT_EQ(data->book[7], known ? 3 : 1);
    EXPECT_EQ(layer->getCoinsInFlight(), 120);
    EXPECT_EQ(data->getCoin(), 420) << "the price is in the game state at once";
    {
      ReopenedSave saved;
      EXPECT_EQ(saved->getCoin(), 420) << "and in the save, with the unit's removal and its count";
      EXPECT_TRUE(saved->units.empty());
      EXPECT_EQ(saved->book[7], known ? 3 : 1);
    }
    EXPECT_EQ(playCount(AudioManager::getSePath(AudioManager::SE_08)), known ? 0 : 1);
    EXPECT_EQ(playCount(AudioManager::getSePath(AudioManager::SE_06)), known ? 1 : 0);
    EXPECT_EQ(data->getGetTumbitNum(), known ? 0 : 1);
    DiscoveryLayer* panel = panelOnField<DiscoveryLayer>();
    EXPECT_EQ(panel != nullptr, !known);
    if (panel) {
      EXPECT_EQ(panel->getGrowType(), 7);
      EXPECT_EQ(panel->getDelegate(), layer);
    }

    h.advance(1.35);  // the touch took two frames
    EXPECT_EQ(layer->getCoinsInFlight(), 120) << "the coin has not landed";
    h.advance(0.2);
    EXPECT_EQ(layer->getCoinsInFlight(), 0);
    engine::Label* label = coinLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "+120");
    h.advance(1.6);
    EXPECT_EQ(coinLabel(), nullptr) << "the label has risen, faded and gone";
    if (panel) panel->removeFromParent();
  }
}

// The picture jumps and flies off the top; a small upside-down one then falls into the background.
TEST_F(FieldHarvest, ThePictureFliesOffAndFallsBackBehind) {
  cat(kCatSlot, 7, 120);
  GameData::getInstance()->book[7] = 1;
  enterField();
  engine::Node* picture = slot(kCatSlot)->getChildByTag(kCatSlot + 1);
  ASSERT_NE(picture, nullptr);
  const float startY = picture->getPosition().y;
  const float H = visible().height, W = visible().width;
  h.touch(slotCentre(kCatSlot));
  h.advance(0.7);
  EXPECT_GT(picture->getPosition().y, startY + H * 0.9f) << "off the top";
  h.advance(0.2);
  EXPECT_EQ(slot(kCatSlot)->getChildByTag(kCatSlot + 1), nullptr);
  engine::Node* background = field()->getMainNode()->getChildByName("Sprite_Bg0");
  ASSERT_EQ(background->getChildren().size(), 1u);
  auto* fall = dynamic_cast<engine::Sprite*>(background->getChildren().front().get());
  ASSERT_NE(fall, nullptr);
  EXPECT_TRUE(fall->isFlippedY());
  EXPECT_FLOAT_EQ(fall->getScale(), 0.4f);
  EXPECT_GE(fall->getPosition().x, W * 0.5f);
  EXPECT_FLOAT_EQ(fall->getPosition().y, H * 1.5f);
  h.advance(6.2);
  EXPECT_TRUE(background->getChildren().empty());
}

// Withered units pay one coin and are counted as kind 99; the first is a discovery of kind 99
// with the withered kind's name.
TEST_F(FieldHarvest, WitheredUnitsPayOneAndCountAsKind99) {
  for (S_UNIT_GROW stage : {UNIT_GROW_WITHER, UNIT_GROW_WITHERED}) {
    SCOPED_TRACE(stage);
    GameData* data = GameData::getInstance();
    data->book.clear();
    data->setCoin(300);
    TumbitUnit* unit = cat(kCatSlot, 7, 120, UNIT_GROW_FULL);
    unit->goNextStep();  // stage 4: kind 99, price 1
    if (stage == UNIT_GROW_WITHERED) unit->goNextStep();
    ASSERT_EQ(unit->getNowUnitGrow(), stage);
    const std::string cattyName = unit->getUnitName();
    enterField();
    h.touch(slotCentre(kCatSlot));
    EXPECT_EQ(data->book[99], 1);
    EXPECT_EQ(data->book.count(7), 0u);
    DiscoveryLayer* panel = panelOnField<DiscoveryLayer>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getGrowType(), 99);
    EXPECT_NE(panel->getUnitName(), cattyName);
    EXPECT_FALSE(panel->getUnitName().empty());
    h.advance(1.6);
    EXPECT_EQ(data->getCoin(), 301);
  }
}

// What the scan ignores, and the box that reaches half a slot higher.
TEST_F(FieldHarvest, TouchesThatDoNotHarvest) {
  struct Case {
    const char* what;
    S_UNIT_GROW stage;
    bool seedPanelOpen;
    float above;  // share of the slot's height above its top edge; < 0: the slot's centre
    bool harvests;
  };
  const Case cases[] = {
      {"stage 0", UNIT_GROW_SEED, false, -1, false},
      {"stage 1", UNIT_GROW_SPROUT, false, -1, false},
      {"stage 2", UNIT_GROW_BUD, false, -1, false},
      {"seed panel open", UNIT_GROW_FULL, true, -1, false},
      {"40 % above the slot", UNIT_GROW_FULL, false, 0.4f, true},
      {"60 % above the slot", UNIT_GROW_FULL, false, 0.6f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameData::getInstance()->units.clear();
    GameData::getInstance()->book[1] = 1;
    plant(kCatSlot, c.stage);
    MainLayer* layer = enterField();
    layer->setSeedPanelOpen(c.seedPanelOpen);
    h.touch(c.above < 0 ? slotCentre(kCatSlot) : aboveSlot(kCatSlot, c.above));
    EXPECT_EQ(hasUnitIn(kCatSlot), !c.harvests);
  }
}

// A trace harvests one unit after another; a new kind ends the trace there.
TEST_F(FieldHarvest, DragAcrossThreeUnits) {
  for (bool secondIsNew : {false, true}) {
    SCOPED_TRACE(secondIsNew ? "second is new" : "all known");
    GameData* data = GameData::getInstance();
    data->units.clear();
    data->book = {{1, 1}, {2, 1}, {3, 1}};
    if (secondIsNew) data->book.erase(2);
    cat(20, 1, 10);
    cat(21, 2, 10);
    cat(22, 3, 10);
    enterField();
    h.drag(slotCentre(20), slotCentre(22), 0.5);
    EXPECT_FALSE(hasUnitIn(20));
    EXPECT_FALSE(hasUnitIn(21));
    EXPECT_EQ(hasUnitIn(22), secondIsNew);
    EXPECT_EQ(panelOnField<DiscoveryLayer>() != nullptr, secondIsNew);
  }
}

// The voice follows the layout directory: four cat voices in "csb2", eight in "csb3", none else.
TEST_F(FieldHarvest, VoiceByLayoutDirectory) {
  struct Case {
    const char* dir;
    double r;
    int jingle;  // -1: none
  };
  for (const Case& c : {Case{"csb2", 0.0, 9}, Case{"csb2", 0.5, 11}, Case{"csb3", 0.0, 1}, Case{"csb3", 0.99, 8},
                        Case{"csb", 0.5, -1}}) {
    SCOPED_TRACE(std::string(c.dir) + " " + std::to_string(c.r));
    GameData::getInstance()->book[1] = 1;
    plant(kCatSlot);
    enterField();
    engine::Preferences::instance().setStringForKey("CSB_DIR", c.dir);
    sound->clearPlays();
    h.random().push(c.r);
    h.touch(slotCentre(kCatSlot));
    engine::Preferences::instance().setStringForKey("CSB_DIR", "csb2");
    EXPECT_EQ(voices(), c.jingle < 0 ? 0 : 1);
    if (c.jingle >= 0) {
      EXPECT_EQ(playCount(AudioManager::getJinglePath(c.jingle)), 1);
    }
  }
}

// After the tutorial: the bonus chance is armed and stored, and each harvest is saved whole at
// once, also the last one of a burst.
TEST_F(FieldHarvest, AfterTheTutorialTheBonusIsArmedAndTheCoinsAreSaved) {
  GameData* data = GameData::getInstance();
  data->book = {{1, 1}};
  cat(20, 1, 10);
  cat(21, 1, 15);
  MainLayer* layer = enterField();
  h.touch(slotCentre(20));
  EXPECT_TRUE(layer->getBonusChance());
  EXPECT_TRUE(engine::Preferences::instance().getBoolForKey("bonus_chance", false));
  EXPECT_EQ(ReopenedSave()->getCoin(), 310);
  h.advance(0.6);
  h.touch(slotCentre(21));  // the last harvest of the burst
  ReopenedSave saved;
  EXPECT_EQ(saved->getCoin(), 325);
  EXPECT_TRUE(saved->units.empty());
  EXPECT_EQ(saved->book[1], 3);
  h.advance(3.0);
  EXPECT_EQ(data->getCoin(), 325) << "the landing coins add nothing more";
}

// The coin display leaves out the coins still flying to it and counts each from the first redraw
// after it has landed.
TEST_F(FieldHarvest, TheCoinDisplayCountsACoinOnceItHasLanded) {
  GameData::getInstance()->book = {{1, 1}};
  cat(20, 1, 10);
  MainLayer* layer = enterField();
  auto* display = layer->getHeaderNode()->find<engine::Label>("Sprite_Coin_Win/Text_Coin");
  ASSERT_NE(display, nullptr);
  h.advance(1.6);
  ASSERT_EQ(display->getString(), "300");
  h.touch(slotCentre(20));
  h.advance(1.2);  // a redraw during the flight
  EXPECT_EQ(display->getString(), "300");
  h.advance(2.0);  // landed, and redrawn since
  EXPECT_EQ(display->getString(), "310");
}

// A kill can come at any frame, and the save file is what a kill leaves: after every frame of a
// touch and of a trace over three cats (two known kinds, one new), and of the 3 s after them, the
// save holds each cat either still in its slot, or gone with its price in the coins and its kind
// counted in the book.
TEST_F(FieldHarvest, TheSaveHoldsEveryHarvestWholeAtEveryFrame) {
  struct Cat {
    int slot, kind, price;
  };
  const Cat cats[] = {{20, 1, 10}, {21, 2, 15}, {22, 7, 120}, {12, 3, 28}};
  GameData* data = GameData::getInstance();
  data->book = {{1, 4}, {2, 1}, {3, 2}};
  const std::map<int, int> bookBefore = data->book;
  for (const Cat& c : cats) cat(c.slot, c.kind, c.price);
  enterField();
  data->save_db();  // the field as the save holds it before the first touch

  int checked = 0;
  auto expectWhole = [&](const char* when) {
    ReopenedSave saved;
    int coins = 300;
    std::map<int, int> book = bookBefore;
    for (const Cat& c : cats) {
      bool inSave = false;
      for (const auto& u : saved->units) inSave = inSave || u->getMadIndex() == c.slot;
      if (inSave) continue;
      coins += c.price;
      ++book[c.kind];
    }
    EXPECT_EQ(saved->getCoin(), coins) << when << ", frame " << checked;
    EXPECT_EQ(saved->book, book) << when << ", frame " << checked;
    ++checked;
  };
  auto framesFor = [&](double seconds, const char* when) {
    for (int n = 0; n < int(seconds * 30); ++n) {
      h.tick();
      expectWhole(when);
    }
  };

  h.press(slotCentre(12));  // one touch on a known kind
  expectWhole("touched");
  h.tick();
  h.release(slotCentre(12));
  framesFor(3.0, "after the touch");
  ASSERT_FALSE(hasUnitIn(12));

  h.press(slotCentre(20) - engine::Vec2(60, 0));  // a trace from the left over 20, 21, 22
  for (int step = 0; step <= 12; ++step) {
    h.move(h.centreOf(slot(20)) + (slotCentre(22) - slotCentre(20)) * (step / 12.0f));
    h.tick();
    expectWhole("during the trace");
  }
  h.release(slotCentre(22));
  framesFor(3.0, "after the trace");
  EXPECT_FALSE(hasUnitIn(20));
  EXPECT_FALSE(hasUnitIn(22)) << "the new kind ended the trace as it was harvested";
}

// A discovery saves the book with the coins.
TEST_F(FieldHarvest, ADiscoverySavesTheBook) {
  cat(kCatSlot, 7, 120);
  enterField();
  h.touch(slotCentre(kCatSlot));
  h.advance(3.0);
  ReopenedSave saved;
  EXPECT_EQ(saved->book[7], 1);
  EXPECT_EQ(saved->getCoin(), 420);
}

// During the tutorial a harvest arms no bonus and saves nothing.
TEST_F(FieldHarvest, DuringTheTutorialNoBonusAndNoSave) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(8);
  data->book = {{1, 1}};
  cat(20, 1, 10);
  cat(21, 1, 10);
  MainLayer* layer = enterField();
  h.touch(slotCentre(20));
  EXPECT_FALSE(layer->getBonusChance());
  EXPECT_FALSE(engine::Preferences::instance().getBoolForKey("bonus_chance", false));
  EXPECT_FALSE(layer->getMainSavePending());
  h.advance(3.0);
  EXPECT_EQ(data->getCoin(), 310);
  ReopenedSave saved;
  EXPECT_EQ(saved->getCoin(), 300);
  EXPECT_EQ(saved->units.size(), 0u) << "the units of the test were never saved";
}

// Leaving the field within the coin's flight: the price is kept, and credited once.
TEST_F(FieldHarvest, CoinsInFlightAreCreditedWhenTheFieldIsLeft) {
  GameData* data = GameData::getInstance();
  data->book = {{1, 1}};
  cat(kCatSlot, 1, 40);
  MainLayer* layer = enterField();
  h.touch(slotCentre(kCatSlot));
  h.advance(0.5);
  ASSERT_EQ(layer->getCoinsInFlight(), 40);
  engine::Director::instance().replaceScene(engine::Scene::create());
  h.tick(2);
  EXPECT_EQ(data->getCoin(), 340);
  ReopenedSave saved;
  EXPECT_EQ(saved->getCoin(), 340);
  h.advance(2.0);
  EXPECT_EQ(data->getCoin(), 340) << "credited once";
}

// Step 8: harvesting the last unit opens the guide about coins and moves to step 9.
TEST_F(FieldHarvest, TutorialStepEightEndsWhenTheFieldIsEmpty) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(8);
  data->book = {{1, 1}};
  cat(20, 1, 10);
  cat(21, 1, 10);
  MainLayer* layer = enterField();
  layer->getPointerSprite()->setVisible(true);
  h.touch(slotCentre(20));
  EXPECT_EQ(data->getTutoStep(), 8);
  EXPECT_EQ(panelOnField<NaviLayer>(), nullptr);
  h.touch(slotCentre(21));
  EXPECT_EQ(data->getTutoStep(), 9);
  NaviLayer* guide = panelOnField<NaviLayer>();
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->getPages().size(), 2u) << "texts 8 has three pages, one is shown";
  EXPECT_FALSE(layer->getPointerSprite()->isVisible());
  EXPECT_EQ(layer->getPointerSprite()->getNumberOfRunningActions(), 0u);
}

// Steps 0 to 3 on the field: the first unit, its harvest (always a discovery), the guide on the
// panel at "logoEnd", back to the field and the guide that sends the player to the machine.
TEST_F(FieldHarvest, TheFirstHarvestOfTheTutorial) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(0);
  data->book = {{1, 5}};  // known already: step 1 announces it anyway
  MainLayer* layer = enterField();
  const float W = visible().width;
  ASSERT_EQ(data->getTutoStep(), 1);
  for (int page = 0; page < 2; ++page) h.touch(engine::Vec2(W / 2, 100));
  ASSERT_EQ(data->units.size(), 1u);
  EXPECT_EQ(data->units[0]->getMadIndex(), 20);
  EXPECT_EQ(data->units[0]->getNowUnitGrow(), UNIT_GROW_FULL);
  EXPECT_TRUE(layer->getPointerSprite()->isVisible());
  const engine::Vec2 onCat = layer->tutorialPoint(MainLayer::TutorialTarget::FirstUnit);
  EXPECT_NEAR(layer->getPointerSprite()->getPosition().x, onCat.x, 0.01f);
  EXPECT_NEAR(layer->getPointerSprite()->getPosition().y, onCat.y, 1.0f);

  h.drag(slotCentre(20) - engine::Vec2(60, 0), slotCentre(20) + engine::Vec2(60, 0), 0.3);
  DiscoveryLayer* panel = panelOnField<DiscoveryLayer>();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(layer->getPointerSprite()->isVisible());
  EXPECT_EQ(data->getTutoStep(), 1);
  h.advance(1.5);  // to "logoEnd"
  EXPECT_EQ(data->getTutoStep(), 2);
  h.touch(engine::Vec2(W / 2, 100));  // the panel's guide
  ASSERT_NE(panel->getPointer(), nullptr);
  h.touch(h.centreOf(panel->getRootNode()->getChildByName("Button_Back")));
  EXPECT_EQ(panelOnField<DiscoveryLayer>(), nullptr);
  EXPECT_EQ(data->getTutoStep(), 3);
  ASSERT_NE(panelOnField<NaviLayer>(), nullptr);
  for (int page = 0; page < 2; ++page) h.touch(engine::Vec2(W / 2, 100));
  EXPECT_EQ(panelOnField<NaviLayer>(), nullptr);
  EXPECT_TRUE(layer->getPointerSprite()->isVisible());
  const engine::Vec2 onMove = layer->tutorialPoint(MainLayer::TutorialTarget::MoveButton);
  EXPECT_NEAR(layer->getPointerSprite()->getPosition().x, onMove.x, 0.01f);
  EXPECT_NEAR(layer->getPointerSprite()->getPosition().y, onMove.y, 10.5f);
  EXPECT_EQ(data->getCoin(), 300 + 11) << "the first cat's price";
}

// A discovery panel whose layout cannot be read is not made; the tutorial's first harvest then
// goes straight on to the guide that sends the player to the machine, instead of stalling.
TEST_F(FieldHarvest, ATutorialDiscoveryWithoutItsPanelGoesOn) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(0);
  MainLayer* layer = enterField();
  const float W = visible().width;
  for (int page = 0; page < 2; ++page) h.touch(engine::Vec2(W / 2, 100));
  ASSERT_EQ(data->getTutoStep(), 1);
  // A damaged copy of the panel's layout, found before the real one.
  velmora::testing::TempDir shadow;
  std::filesystem::create_directories(shadow.path() / "csb2/new");
  std::ofstream(shadow.path() / "csb2/new/NewNode.csb") << "not a layout";
  const std::vector<std::string> paths = engine::Files::instance().getSearchPaths();
  std::vector<std::string> shadowed{shadow.path().string() + "/"};
  shadowed.insert(shadowed.end(), paths.begin(), paths.end());
  engine::Files::instance().setSearchPaths(shadowed);
  h.drag(slotCentre(20) - engine::Vec2(60, 0), slotCentre(20) + engine::Vec2(60, 0), 0.3);
  engine::Files::instance().setSearchPaths(paths);
  EXPECT_EQ(panelOnField<DiscoveryLayer>(), nullptr);
  EXPECT_EQ(data->getTutoStep(), 3);
  EXPECT_NE(panelOnField<NaviLayer>(), nullptr) << "the guide to the machine";
  EXPECT_TRUE(layer->getButtonsEnabled());
}

// The bonus offer without a prepared video: the chance is used up by 25 growing units only, and
// no panel opens; during the tutorial nothing happens.
TEST_F(FieldHarvest, BonusOfferWithoutAVideo) {
  struct Case {
    const char* what;
    int tutoStep;
    int growing, grown;
    bool chanceAfter;
  };
  const Case cases[] = {
      {"25 growing units use the chance up", 15, 25, 0, false},
      {"24 growing units keep it", 15, 24, 1, true},
      {"during the tutorial nothing", 8, 25, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameData* data = GameData::getInstance();
    data->units.clear();
    data->setTutoStep(c.tutoStep);
    engine::Preferences::instance().setBoolForKey("bonus_chance", true);
    for (int i = 0; i < c.growing; ++i) plant(i, UNIT_GROW_BUD);
    for (int i = 0; i < c.grown; ++i) plant(c.growing + i, UNIT_GROW_FULL);
    MainLayer* layer = enterField();
    ASSERT_TRUE(layer->getBonusChance());
    layer->runBonusOffer();
    EXPECT_EQ(layer->getBonusChance(), c.chanceAfter);
    EXPECT_EQ(engine::Preferences::instance().getBoolForKey("bonus_chance", true), c.chanceAfter);
    EXPECT_EQ(panelOnField<BonusLayer>(), nullptr);
  }
}

// The reward of a video is in the save as soon as it is given.
TEST_F(FieldHarvest, TheFeverIsSavedAtOnce) {
  TumbitUnit* young = plant(0, UNIT_GROW_SEED);
  MainLayer* layer = enterField();
  layer->bonusLayerMovie();  // no video prepared: the fever comes at once
  ReopenedSave saved;
  ASSERT_EQ(saved->units.size(), 1u);
  EXPECT_EQ(saved->units[0]->getNowGrowStep(), young->getNowGrowStep());
  EXPECT_GT(saved->units[0]->getNowGrowStep(), 0);
}

// With no video to show when the player chooses it, the reward is given at once.
TEST_F(FieldHarvest, MovieChosenWithoutAVideoGivesTheFeverAtOnce) {
  GameData* data = GameData::getInstance();
  TumbitUnit* young = plant(0, UNIT_GROW_SEED);
  TumbitUnit* grown = plant(1, UNIT_GROW_FULL);
  grown->setNowGrowStep(95);
  MainLayer* layer = enterField();
  sound->clearPlays();
  bridgeCalls.clear();
  layer->bonusLayerMovie();
  const GrowStepData steps = young->getGrowStepData();
  EXPECT_EQ(young->getNowGrowStep(), steps.stepLength[0] + steps.stepLength[1] + steps.stepLength[2]);
  EXPECT_EQ(grown->getNowGrowStep(), 95);
  EXPECT_EQ(playCount(AudioManager::getJinglePath(AudioManager::JINGLE_FEVER)), 1);
  EXPECT_TRUE(data->getBgmCheckFlg());
  EXPECT_EQ(bridgeCount("isPrepared()"), 1);
  EXPECT_EQ(bridgeCount("showMovieReward()"), 0);
  EXPECT_EQ(bridgeCount("cancelLocalNotification(1)"), 1);
  layer->bonusLayerSkip();  // nothing at all
  EXPECT_EQ(young->getNowGrowStep(), steps.stepLength[0] + steps.stepLength[1] + steps.stepLength[2]);
}

}  // namespace
