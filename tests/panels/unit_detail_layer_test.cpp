// The unit detail: what it draws for a kind, its seeds, stepping through the book with wrap-around,
// the count line, the modal cover and the back button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/GameData.h"
#include "engine/texture.h"
#include "panels/UnitDetailLayer.h"
#include "panels/game_panel_fixture.h"
#include "units/TumbitUnit.h"

namespace {

// Unit kind 12 grows from four seed kinds, listed out of order.
const char* const kSeedList = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>9</key><dict><key>growType</key><array><integer>12</integer></array></dict>
  <key>7</key><dict><key>growType</key><array><integer>12</integer></array></dict>
  <key>3</key><dict><key>growType</key><array><integer>1</integer><integer>12</integer></array></dict>
  <key>5</key><dict><key>growType</key><array><integer>12</integer></array></dict>
</dict></plist>)";

// Expected texts come from a second TumbitUnit loaded with the same kind, so the tests compare the
// panel with the unit data instead of repeating names and prices here. Each test fills the book
// before calling open(), because stepping and the count line depend on it.
class UnitDetailLayerTest : public GamePanelTest {
 protected:
  // The panel for `kind`, filled the way the book fills it.
  UnitDetailLayer* open(int kind) {
    TumbitUnit* unit = TumbitUnit::create();
    unit->setDataFromPlist(kind);
    UnitDetailLayer* detail = UnitDetailLayer::create();
    EXPECT_NE(detail->getRootNode(), nullptr);
    // The caller hands over the number, name, explanation and price for the first kind only; after
    // a step the panel holds the new kind's values without help from the test.
    detail->setUnitNo(kind);
    detail->setUnitName(unit->getUnitName());
    detail->setUnitExplain(unit->getUnitExplain());
    detail->setPrice(unit->getUnitPrice());
    h.scene()->addChild(detail);
    h.tick();
    return detail;
  }

  static std::string nameLine(int kind) {
    TumbitUnit* unit = TumbitUnit::create();
    unit->setDataFromPlist(kind);
    // The number is not padded, so kind 8 gives "No,8", then a full-width space (U+3000) and the
    // name. Picture paths do pad it, as in 08.png.
    return "No," + std::to_string(kind) + "\u3000" + unit->getUnitName();
  }

  // The path is looked up from the scene, so the panel must already be open, and the button must
  // be a direct child of Sprite_Bg.
  void press(const char* button) { h.touch(std::string("UnitDetailNode/Sprite_Bg/") + button); }

  std::string shownName(UnitDetailLayer* detail) const {
    return textAt(detail->getRootNode(), "Sprite_Bg/Sprite_Name_Win/Text_Name");
  }

  // i runs from 1 to 4, as in the node names, not from 0.
  engine::Node* seedSprite(UnitDetailLayer* detail, int i) const {
    return detail->getRootNode()->findByPath("Sprite_Bg/Sprite_Status_Win/Sprite_Seed_" + std::to_string(i));
  }
};

TEST_F(UnitDetailLayerTest, DrawsNumberNamePriceExplanationPictureAndSeed) {
  GameData::getInstance()->book[8] = 1;
  UnitDetailLayer* detail = open(8);
  TumbitUnit* unit = TumbitUnit::create();
  unit->setDataFromPlist(8);
  engine::Node* root = detail->getRootNode();
  EXPECT_EQ(shownName(detail), nameLine(8));
  EXPECT_EQ(textAt(root, "Sprite_Bg/Sprite_Status_Win/Text_Price"), std::to_string(unit->getUnitPrice()));
  EXPECT_EQ(textAt(root, "Sprite_Bg/Sprite_Info_Win/Text_Info"), unit->getUnitExplain());
  auto* picture = root->find<engine::Sprite>("Sprite_Bg/Sprite_Unit");
  ASSERT_NE(picture, nullptr);
  // This compares texture pointers, so it relies on the cache returning the same object for the
  // same path.
  EXPECT_EQ(picture->getTexture(), engine::TextureCache::instance().addImage("csb2/obj/l/08.png"));
  // Kind 8 grows from seed kind 2 only.
  EXPECT_TRUE(seedSprite(detail, 1)->isVisible());
  EXPECT_TRUE(spriteShows(seedSprite(detail, 1), "csb2/seed/seed_02.png"));
  for (int i = 2; i <= 4; ++i) EXPECT_FALSE(seedSprite(detail, i)->isVisible()) << i;
}

TEST_F(UnitDetailLayerTest, ShowsTheThreeSmallestSeedsAndNeverTheFourth) {
  // The replacement list has to be in place before the panel opens and draws its seeds.
  overrideContent("data2/seed.plist", kSeedList);
  GameData::getInstance()->book[12] = 1;
  UnitDetailLayer* detail = open(12);
  // The lookup returns all four kinds in ascending order, although the list gives them as 9, 7, 3,
  // 5. Kind 3 names unit 12 second in its array, so a match on the first element alone would miss
  // it.
  EXPECT_EQ(detail->getSeedIdByUnitId(12), (std::vector<int>{3, 5, 7, 9}));
  const int expected[3] = {3, 5, 7};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(seedSprite(detail, i)->isVisible()) << i;
    char path[64];
    std::snprintf(path, sizeof path, "csb2/seed/seed_%02d.png", expected[i - 1]);
    EXPECT_TRUE(spriteShows(seedSprite(detail, i), path)) << i;
  }
  // Seed kind 9 is found by the lookup but gets no picture.
  EXPECT_FALSE(seedSprite(detail, 4)->isVisible());
}

TEST_F(UnitDetailLayerTest, TheWitheredKindShowsItsNameAndNoSeed) {
  GameData::getInstance()->book[99] = 1;
  UnitDetailLayer* detail = open(99);
  EXPECT_EQ(shownName(detail), nameLine(99));
  // rfind with position 0 can match only at the start, so a result of 0 means the line begins with
  // this prefix.
  EXPECT_EQ(shownName(detail).rfind("No,99\u3000", 0), 0u);
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(seedSprite(detail, i)->isVisible()) << i;
}

// Kinds 3, 8 and 12 in the book: next from 8 is 12, then wraps to 3; previous from 3 wraps to 12.
TEST_F(UnitDetailLayerTest, PreviousAndNextWrapAroundTheBook) {
  auto& book = GameData::getInstance()->book;
  book = {{3, 1}, {8, 2}, {12, 1}};
  UnitDetailLayer* detail = open(8);
  struct Step {
    const char* button;
    int kind;
  };
  // The steps are chained, each starting where the last one ended: 8, 12, 3, 12, 8, 3. The second
  // and third cross the ends of the book.
  const Step steps[] = {{"Button_Next", 12}, {"Button_Next", 3}, {"Button_Prev", 12}, {"Button_Prev", 8}, {"Button_Prev", 3}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.button) + " to " + std::to_string(s.kind));
    sound->clearPlays();
    press(s.button);
    EXPECT_EQ(detail->getUnitNo(), s.kind);
    EXPECT_EQ(shownName(detail), nameLine(s.kind));
    TumbitUnit* unit = TumbitUnit::create();
    unit->setDataFromPlist(s.kind);
    EXPECT_EQ(detail->getPrice(), unit->getUnitPrice());
    EXPECT_EQ(detail->getUnitExplain(), unit->getUnitExplain());
    // Previous sounds once on the press and once more for the step.
    EXPECT_EQ(playCount("sounds/se/01.mp3"), std::string(s.button) == "Button_Prev" ? 2 : 1);
    // Effect 02 is what a refused step plays, so its absence shows that the step went through.
    EXPECT_EQ(playCount("sounds/se/02.mp3"), 0);
  }
}

TEST_F(UnitDetailLayerTest, WithOneKindBothButtonsRefuseAndNothingChanges) {
  GameData::getInstance()->book = {{5, 1}};
  UnitDetailLayer* detail = open(5);
  sound->clearPlays();
  press("Button_Prev");
  // The order matters: Previous sounds its press first and then the refusal, while Next gives the
  // refusal alone.
  EXPECT_EQ(playedPaths(), (std::vector<std::string>{"sounds/se/01.mp3", "sounds/se/02.mp3"}));
  sound->clearPlays();
  press("Button_Next");
  EXPECT_EQ(playedPaths(), std::vector<std::string>{"sounds/se/02.mp3"});
  EXPECT_EQ(detail->getUnitNo(), 5);
  EXPECT_EQ(shownName(detail), nameLine(5));
}

// A kind the book does not hold (not reachable from the book) steps to the ends of the book.
TEST_F(UnitDetailLayerTest, AKindOutsideTheBookStepsToItsEnds) {
  GameData::getInstance()->book = {{3, 1}, {8, 1}, {12, 1}};
  UnitDetailLayer* detail = open(10);
  // Previous goes to the last kind, 12, and not to 8, the nearest one below 10.
  press("Button_Prev");
  EXPECT_EQ(detail->getUnitNo(), 12);
  // The first press left the panel on 12, from where Next would wrap to 3 anyway. Going back to 10
  // makes the second press test a kind outside the book.
  detail->setUnitNo(10);
  press("Button_Next");
  EXPECT_EQ(detail->getUnitNo(), 3);
}

TEST_F(UnitDetailLayerTest, TheCountLineCountsEveryEntryAndIsNotRedrawn) {
  // Kinds 2 and 6 have a count of 0 and still count as entries, so the line starts with 3.
  GameData::getInstance()->book = {{2, 0}, {4, 3}, {6, 0}};
  UnitDetailLayer* detail = open(4);
  EXPECT_EQ(textAt(detail->getRootNode(), "Sprite_Bg/Text_Comp_Num"),
            "3/" + std::to_string(content::kBookEntries));
  // The book now has four entries, yet the line must still say 3 after a step.
  GameData::getInstance()->book[9] = 1;
  press("Button_Next");
  EXPECT_EQ(textAt(detail->getRootNode(), "Sprite_Bg/Text_Comp_Num"),
            "3/" + std::to_string(content::kBookEntries));
}

TEST_F(UnitDetailLayerTest, BackSoundsAndRemovesOnlyThePanel) {
  GameData::getInstance()->book[1] = 1;
  open(1);
  // The cover is the panel's first child, and the panel is the parent of UnitDetailNode.
  auto* cover = dynamic_cast<engine::ColorLayer*>(h.find("UnitDetailNode")->getParent()->getChildren().front().get());
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->getOpacity(), 127);
  h.touch(engine::Vec2(5, 5));
  h.touch(h.centreOf(screenButton));
  EXPECT_EQ(screenHeard(), 0);
  sound->clearPlays();
  press("Button_Back");
  EXPECT_EQ(h.find("UnitDetailNode"), nullptr);
  EXPECT_EQ(playedPaths(), std::vector<std::string>{"sounds/se/02.mp3"});
  EXPECT_EQ(GameData::getInstance()->book.size(), 1u);
  // The same spot was blocked while the panel was open; a click now shows that the cover went away
  // with it.
  h.touch(h.centreOf(screenButton));
  EXPECT_EQ(screenButtonClicks, 1);
}

}  // namespace
