// The facility upgrade panel over a covered screen: prices and captions by level, purchases and
// their saves, the tutorial's forced light purchase with its guides and pointer, and the close
// rules. Prices come from the project's tables (light 300 / 1500 … 500000 for levels 2 / 3 … 10,
// water 500 …, machine 800 …).
#include <gtest/gtest.h>

#include "data/GameData.h"
#include "engine/button.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "engine/texture.h"
#include "field/NaviLayer.h"
#include "panel_fixture.h"
#include "panels/PanelNodes.h"
#include "panels/PowerupLayer.h"
#include "support/pointer_checks.h"
#include "widgets/NoticePlate.h"

namespace {

// Drives a real PowerupLayer through touches and frames, then checks what it leaves in GameData,
// in its text nodes, in the recorded sounds and in the save file. The fixture starts each test
// with 300 coins, three levels of 1 and tutorial step 15. A test changes those values before
// open() when the panel must be built from them; buy() and closeGuide() then act on the panel that
// open() stored. Saved loads the file into a second GameData, which separates what was written
// from what is only in memory.
struct CloseRecorder : PowerupLayerDelegate {
  void powerupLayerClose() override { ++closes; }
  int closes = 0;
};

class PowerupPanel : public PanelTest {
 protected:
  explicit PowerupPanel(engine::Size frame = {640, 960}) : PanelTest(frame) {}
  void SetUp() override {
    PanelTest::SetUp();
    GameData* data = GameData::getInstance();
    data->init_db();  // a first-start save file in this test's writable folder
    data->setCoin(300);
    data->setTutoStep(15);
    data->setShineLevel(1);
    data->setWaterLevel(1);
    data->setMadLevel(1);
  }

  PowerupLayer* open() {
    panel = PowerupLayer::create();
    panel->setDelegate(&recorder);
    screen->addChild(panel);
    h.tick();
    return panel;
  }
  // Paths start below the root node, unlike those in buy(), which include PowerupNode. A wrong
  // path or a node that is no Text gives a string naming the path, so the comparison fails
  // readably instead of dereferencing null.
  std::string text(const std::string& path) const {
    auto* t = dynamic_cast<engine::Text*>(panel->getRootNode()->findByPath(path));
    return t ? t->getString() : "<missing " + path + ">";
  }
  void buy(const char* facility) {
    h.touch(std::string("PowerupNode/Sprite_Win/Sprite_") + facility + "_Win/Button_" + facility);
  }
  int guides() const {
    int n = 0;
    for (const auto& child : panel->getChildren())
      if (dynamic_cast<NaviLayer*>(child.get())) ++n;
    return n;
  }
  // A guide may take several touches to go. The cap of 20 stops one that stays open from looping
  // forever, and with no guide open nothing is touched.
  void closeGuide() {
    for (int i = 0; i < 20 && guides() > 0; ++i) h.touch(engine::Vec2(10, 10));
  }
  int sePlays(const char* file) const {
    int n = 0;
    for (const auto& p : sound->plays())
      if (p.path == std::string("sounds/se/") + file) ++n;
    return n;
  }
  // A snapshot taken at construction, so it has to be made after the action whose saving is
  // tested.
  struct Saved {
    Saved() : data(new GameData()) {
      data->init();
      data->load_db();
    }
    ~Saved() { data->release(); }
    GameData* operator->() const { return data; }
    GameData* data;
  };

  PowerupLayer* panel = nullptr;
  CloseRecorder recorder;
};

struct LevelCase {
  int level;
  const char* caption;
  const char* price;
};
void PrintTo(const LevelCase& c, std::ostream* out) { *out << "light level " << c.level; }

class PowerupCaption : public PowerupPanel, public ::testing::WithParamInterface<LevelCase> {};

// The price shown at level n is the table's entry for level n + 1: level 9 shows 500000, the entry
// for 10. Level 10 has no next step, so the arrow goes and the price reads 0.
TEST_P(PowerupCaption, ShowsTheNextStepAndThePriceUnderTheNextKey) {
  GameData::getInstance()->setShineLevel(GetParam().level);
  open();
  EXPECT_EQ(text("Sprite_Win/Sprite_Shine_Win/Text_Next_Lv"), GetParam().caption);
  EXPECT_EQ(text("Sprite_Win/Sprite_Shine_Win/Text_Price"), GetParam().price);
  EXPECT_EQ(text("Sprite_Win/Sprite_Shine/Text_Lv"), "Lv" + std::to_string(GetParam().level));
}

INSTANTIATE_TEST_SUITE_P(Table, PowerupCaption,
                         ::testing::Values(LevelCase{1, "光の設備\u3000Lv1\u2192Lv2", "300"},
                                           LevelCase{9, "光の設備\u3000Lv9\u2192Lv10", "500000"},
                                           LevelCase{10, "光の設備\u3000Lv10", "0"}),
                         [](const auto& test) { return "Level" + std::to_string(test.param.level); });

TEST_F(PowerupPanel, CaptionsNameEachFacility) {
  GameData::getInstance()->setMadLevel(10);
  open();
  EXPECT_EQ(text("Sprite_Win/Sprite_Water_Win/Text_Next_Lv"), "水の設備\u3000Lv1\u2192Lv2");
  EXPECT_EQ(text("Sprite_Win/Sprite_Water_Win/Text_Price"), "500");
  EXPECT_EQ(text("Sprite_Win/Sprite_Mad_Win/Text_Next_Lv"), "ネコ種マシーン\u3000Lv10");
}

TEST_F(PowerupPanel, APurchaseNeedsThePriceAndLevel10BuysNothing) {
  GameData* data = GameData::getInstance();
  data->setCoin(1499);
  data->setShineLevel(2);
  open();
  buy("Shine");
  EXPECT_EQ(data->getShineLevel(), 2);
  EXPECT_EQ(sePlays("02.mp3"), 1);
  data->setCoin(1500);
  buy("Shine");
  EXPECT_EQ(data->getShineLevel(), 3);
  EXPECT_EQ(data->getCoin(), 0);
  EXPECT_EQ(sePlays("07.mp3"), 1);
  h.advance(PurchaseLock::kSeconds);  // past the lock that follows a purchase
  data->setCoin(1'000'000);
  data->setMadLevel(10);
  buy("Mad");
  EXPECT_EQ(data->getMadLevel(), 10);
  EXPECT_EQ(data->getCoin(), 1'000'000);
  EXPECT_EQ(sePlays("02.mp3"), 2);
}

// The buy buttons look as they answer, as the shop's do: lit when a touch buys, grey when it is
// refused (too few coins, level 10) or silent (the water and the machine during the tutorial).
struct LookCase {
  const char* name;
  int step, coins, madLevel;
  const char* lit;  // per facility (light, water, machine): L lit, g grey
};

void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

class PowerupLook : public PowerupPanel, public ::testing::WithParamInterface<LookCase> {
 protected:
  bool looksLit(const char* facility) const {
    auto* b = panel->getRootNode()->find<engine::Button>(std::string("Sprite_Win/Sprite_") + facility +
                                                         "_Win/Button_" + facility);
    EXPECT_NE(b, nullptr) << facility;
    engine::Texture* lit =
        engine::TextureCache::instance().addImage(PanelNodes::layoutPath("/common/buy_btn.png"));
    engine::Texture* grey =
        engine::TextureCache::instance().addImage(PanelNodes::layoutPath("/common/buy_btn_off.png"));
    engine::Texture* shown = b && b->getNormalPicture() ? b->getNormalPicture()->getTexture() : nullptr;
    EXPECT_TRUE(shown == lit || shown == grey) << facility;
    return shown == lit;
  }
};

TEST_P(PowerupLook, EachBuyButtonLooksAsItAnswers) {
  const char* facilities[] = {"Shine", "Water", "Mad"};
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(facilities[f]);
    GameData* data = GameData::getInstance();
    data->setTutoStep(GetParam().step);
    data->setCoin(GetParam().coins);
    data->setShineLevel(1);
    data->setWaterLevel(1);
    data->setMadLevel(GetParam().madLevel);
    open();
    const bool lit = GetParam().lit[f] == 'L';
    EXPECT_EQ(looksLit(facilities[f]), lit);
    const int levels = data->getShineLevel() + data->getWaterLevel() + data->getMadLevel();
    buy(facilities[f]);
    EXPECT_EQ(data->getShineLevel() + data->getWaterLevel() + data->getMadLevel(), levels + (lit ? 1 : 0));
    panel->removeFromParent();
    h.advance(PurchaseLock::kSeconds);
  }
}

const LookCase kLookCases[] = {
    {"NoCoins", 15, 0, 1, "ggg"},
    {"EnoughForLightAndWater", 15, 500, 1, "LLg"},
    {"MachineAtLevel10", 15, 1'000'000, 10, "LLg"},
    {"TutorialLightWhateverTheCoins", 10, 0, 1, "Lgg"},
    {"TutorialOnlyTheLight", 11, 1'000'000, 1, "Lgg"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PowerupLook, ::testing::ValuesIn(kLookCases),
                         [](const auto& c) { return std::string(c.param.name); });

// Coins that change while the panel is open light or grey the buttons at the next frame.
TEST_F(PowerupPanel, TheButtonsFollowTheCoinsWhileOpen) {
  GameData* data = GameData::getInstance();
  data->setCoin(0);
  open();
  auto shown = [this] {
    auto* b = panel->getRootNode()->find<engine::Button>("Sprite_Win/Sprite_Water_Win/Button_Water");
    return b->getNormalPicture()->getTexture();
  };
  engine::Texture* grey = shown();
  data->setCoin(500);
  h.tick();
  EXPECT_NE(shown(), grey);
  data->setCoin(499);
  h.tick();
  EXPECT_EQ(shown(), grey);
}

TEST_F(PowerupPanel, ALevelChangeIsDrawnByTheNextUpdateWithThePop) {
  GameData* data = GameData::getInstance();
  open();
  // Two raises fall between frames, so the next update has to jump from 1 to 3 rather than advance
  // the shown level by one.
  data->addWaterLevel(1);
  data->addWaterLevel(1);
  h.tick();
  EXPECT_EQ(panel->getShownLevel(PowerupLayer::kWater), 3);
  EXPECT_EQ(text("Sprite_Win/Sprite_Water/Text_Lv"), "Lv3");
  auto* picture = dynamic_cast<engine::Sprite*>(panel->getRootNode()->findByPath("Sprite_Win/Sprite_Water"));
  EXPECT_LT(picture->getOpacity(), 255) << "fading in";
  h.advance(0.5);
  EXPECT_EQ(picture->getOpacity(), 255);
  EXPECT_FLOAT_EQ(picture->getScale(), 1.0f);
}

TEST_F(PowerupPanel, APurchaseAfterTheTutorialSavesCoinsAndLevelsTogether) {
  GameData* data = GameData::getInstance();
  data->setCoin(2000);
  open();
  buy("Water");
  ASSERT_EQ(data->getWaterLevel(), 2);
  // Loaded after the purchase: 2000 - 500 leaves 1500, and the file must hold that together with
  // the new level.
  Saved saved;
  EXPECT_EQ(saved->getWaterLevel(), 2);
  EXPECT_EQ(saved->getCoin(), 1500);
}

TEST_F(PowerupPanel, WaterAndMachineAreSilentBeforeTheTutorialEnds) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(12);
  // Far more than either price, so the tutorial step is what blocks both purchases. Not even the
  // refusal sound may play.
  data->setCoin(100000);
  open();
  buy("Water");
  buy("Mad");
  EXPECT_EQ(data->getWaterLevel(), 1);
  EXPECT_EQ(data->getMadLevel(), 1);
  EXPECT_EQ(data->getCoin(), 100000);
  EXPECT_TRUE(sound->plays().empty());
}

class PowerupClose : public PowerupPanel, public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(PowerupClose, AllowedOnlyAtStep11OrAbove14) {
  GameData::getInstance()->setTutoStep(GetParam().first);
  const engine::RefPtr<PowerupLayer> kept(open());  // alive after it has removed itself
  // Any guide that opening put up is dismissed first, and earlier sounds are dropped, so the count
  // below belongs to the close touch alone.
  closeGuide();
  sound->clearPlays();
  h.touch("PowerupNode/Sprite_Win/Button_Close");
  const bool closed = GetParam().second;
  EXPECT_EQ(recorder.closes, closed ? 1 : 0);
  EXPECT_EQ(panel->getParent() == nullptr, closed);
  EXPECT_EQ(sePlays("02.mp3"), closed ? 1 : 0) << "a refused close makes no sound";
}

INSTANTIATE_TEST_SUITE_P(Table, PowerupClose,
                         ::testing::Values(std::pair{10, false}, std::pair{11, true}, std::pair{12, false},
                                           std::pair{14, false}, std::pair{15, true}),
                         [](const auto& test) {
                           return "Step" + std::to_string(test.param.first) + (test.param.second ? "Closes" : "Stays");
                         });

TEST_F(PowerupPanel, TheTutorialBuysTheFirstLightAndCarriesOnToTheCloseButton) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(9);
  data->setCoin(1000);
  open();
  EXPECT_EQ(guides(), 1);
  EXPECT_EQ(data->getTutoStep(), 10);
  closeGuide();
  auto* pointer = dynamic_cast<engine::Sprite*>(panel->getChildByTag(PowerupLayer::kPointerTag));
  ASSERT_NE(pointer, nullptr);
  velmora::testing::expectFingertipAt(pointer, velmora::testing::centreOfBox(panel->getRootNode()->findByPath(
                                                   "Sprite_Win/Sprite_Shine_Win/Button_Shine")));
  EXPECT_FLOAT_EQ(pointer->getGlobalZOrder(), 999);

  buy("Shine");
  EXPECT_EQ(data->getShineLevel(), 2);
  EXPECT_EQ(data->getCoin(), 700);
  EXPECT_EQ(guides(), 0) << "the guide waits for the pop to end";
  h.advance(0.5);
  EXPECT_EQ(guides(), 1);
  EXPECT_EQ(data->getTutoStep(), 11);
  EXPECT_FALSE(pointer->isVisible());

  closeGuide();
  EXPECT_TRUE(pointer->isVisible());
  velmora::testing::expectFingertipAt(
      pointer, velmora::testing::centreOfBox(panel->getRootNode()->findByPath("Sprite_Win/Button_Close")));
  velmora::testing::expectHandOnScreen(pointer);
  h.touch("PowerupNode/Sprite_Win/Button_Close");
  EXPECT_EQ(recorder.closes, 1);
  EXPECT_EQ(Saved()->getShineLevel(), 1) << "nothing is saved during the tutorial";
}

TEST_F(PowerupPanel, TheForcedPurchaseNeverDrivesCoinsBelowZero) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(10);
  // Less than the 300 the level costs. At step 10 the purchase goes through all the same, and the
  // coins stop at 0 instead of reaching 120 - 300 = -180.
  data->setCoin(120);
  open();
  buy("Shine");
  EXPECT_EQ(data->getShineLevel(), 2);
  EXPECT_EQ(data->getCoin(), 0);
  EXPECT_EQ(sePlays("07.mp3"), 1);
  EXPECT_EQ(sePlays("02.mp3"), 0);
}

// Only the first light is bought whatever the coins: at step 10 a light above level 1 needs its
// price like any purchase.
TEST_F(PowerupPanel, AtStep10ALightAboveLevel1NeedsItsPrice) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(10);
  data->setShineLevel(2);
  data->setCoin(120);
  open();
  buy("Shine");
  EXPECT_EQ(data->getShineLevel(), 2);
  EXPECT_EQ(data->getCoin(), 120);
  EXPECT_EQ(sePlays("02.mp3"), 1);
}

// A double tap at step 10 (the second tap one frame later, while the first pop runs) buys one
// level, and the next guide shows once.
TEST_F(PowerupPanel, ADoubleTapAtStep10BuysOneLevelAndShowsTheNextGuideOnce) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(10);
  data->setCoin(10000);
  open();
  buy("Shine");
  buy("Shine");
  EXPECT_EQ(data->getShineLevel(), 2);
  EXPECT_EQ(data->getCoin(), 10000 - panel->upgradePrice(PowerupLayer::kShine, 1));
  h.advance(1.0);
  EXPECT_EQ(guides(), 1);
  EXPECT_EQ(data->getTutoStep(), 11);
}

// After the tutorial too, a double tap on a buy button buys one level; a tap once the lock has
// passed buys the next.
TEST_F(PowerupPanel, ADoubleTapBuysOneLevel) {
  GameData* data = GameData::getInstance();
  data->setCoin(1'000'000);
  open();
  buy("Water");
  buy("Water");
  EXPECT_EQ(data->getWaterLevel(), 2);
  EXPECT_EQ(sePlays("07.mp3"), 1);
  EXPECT_EQ(sePlays("02.mp3"), 0) << "the locked tap says nothing";
  h.advance(PurchaseLock::kSeconds);
  buy("Water");
  EXPECT_EQ(data->getWaterLevel(), 3);
}

// The lock holds for the whole of a slow double tap, not just the frame after the purchase: a
// second tap a tenth, two fifths or seven tenths of a second later buys nothing.
TEST_F(PowerupPanel, TheLockHoldsForASlowDoubleTap) {
  GameData* data = GameData::getInstance();
  data->setCoin(1'000'000);
  open();
  for (double later : {0.1, 0.4, 0.7}) {
    SCOPED_TRACE(later);
    h.advance(PurchaseLock::kSeconds);  // the last purchase's lock has passed
    const int level = data->getWaterLevel();
    buy("Water");
    ASSERT_EQ(data->getWaterLevel(), level + 1);
    h.advance(later);
    buy("Water");
    EXPECT_EQ(data->getWaterLevel(), level + 1);
  }
}

// What a purchase gave: the facility and its new level, on a plate in the window.
TEST_F(PowerupPanel, APurchaseSaysWhatItGave) {
  GameData* data = GameData::getInstance();
  data->setCoin(1'000'000);
  data->setWaterLevel(2);
  open();
  buy("Water");
  auto* said = dynamic_cast<engine::Label*>(panel->getRootNode()->findByPath(
      std::string("Sprite_Win/") + NoticePlate::kName + "/" + NoticePlate::kTextName));
  ASSERT_NE(said, nullptr);
  EXPECT_EQ(said->getString(), PowerupLayer::upgradeNotice(PowerupLayer::kWater, 3));
  EXPECT_EQ(said->getString().rfind("水の設備がLv3になったニャ！", 0), 0u) << said->getString();
  h.advance(NoticePlate::kSeconds + 0.1);
  EXPECT_EQ(panel->getRootNode()->findByPath(std::string("Sprite_Win/") + NoticePlate::kName), nullptr)
      << "the notice goes by itself";
}

TEST_F(PowerupPanel, SwallowsEveryTouchWhileOpen) {
  open();
  h.touch(engine::Vec2(visible().width / 2, visible().height / 2));
  h.touch(engine::Vec2(5, 5));
  EXPECT_EQ(screenHeard(), 0);
}

// The tutorial in the panel on every screen shape (the panel shrinks on short ones): each guide page
// leaves the row it talks about in view (texts 9: the light; texts 10: the light, the water, the
// machine), and the pointer's tip lies on the light's buy button.
class PowerupTutorialShapes : public PowerupPanel, public ::testing::WithParamInterface<engine::Size> {
 protected:
  PowerupTutorialShapes() : PowerupPanel(GetParam()) {}
  NaviLayer* guide() const {
    for (const auto& child : panel->getChildren())
      if (auto* navi = dynamic_cast<NaviLayer*>(child.get())) return navi;
    return nullptr;
  }
  engine::Rect box(const std::string& path) const {
    return panel->getRootNode()->findByPath("Sprite_Win/" + path)->getWorldBoundingBox();
  }
  void expectClearOf(const engine::Rect& area) const {
    ASSERT_NE(guide(), nullptr);
    const engine::Rect g = guide()->getGuideBox();
    EXPECT_FALSE(g.intersectsRect(area))
        << "guide " << g.minY() << " to " << g.maxY() << ", row " << area.minY() << " to " << area.maxY();
    EXPECT_GE(g.minY(), 0);
    EXPECT_LE(g.maxY(), visible().height);
  }
};

TEST_P(PowerupTutorialShapes, EachGuidePageLeavesItsRowInViewAndTheFingertipStandsOnTheBuyButton) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(9);
  data->setCoin(1000);
  open();
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    expectClearOf(box("Sprite_Shine_Win"));
    h.touch(engine::Vec2(10, 10));
  }
  ASSERT_EQ(guides(), 0);
  auto* pointer = dynamic_cast<engine::Sprite*>(panel->getChildByTag(PowerupLayer::kPointerTag));
  ASSERT_NE(pointer, nullptr);
  // The fingertip on the button's centre, the hand on the screen, the tip on the button across
  // its bob.
  const engine::Rect button = box("Sprite_Shine_Win/Button_Shine");
  velmora::testing::expectFingertipAt(pointer, {button.midX(), button.midY()});
  velmora::testing::expectHandOnScreen(pointer);
  for (int frame = 0; frame < 60; frame += 6) {
    h.tick(6);
    velmora::testing::expectFingertipIn(pointer, button);
  }

  buy("Shine");
  h.advance(0.5);
  const char* rows[] = {"Sprite_Shine_Win", "Sprite_Water_Win", "Sprite_Mad_Win"};
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    expectClearOf(box(row));
    h.touch(engine::Vec2(10, 10));
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PowerupTutorialShapes, ::testing::ValuesIn(velmora::testing::kScreenShapes),
                         velmora::testing::screenShapeName);

}  // namespace
