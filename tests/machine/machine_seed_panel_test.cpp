// The seed panel over the machine screen: opened in view mode from the footer, the machine still
// taking taps under it, the ejected seed flying into the entry of its kind, and the close report
// giving the footer back.
#include <gtest/gtest.h>

#include "engine/button.h"
#include "machine_fixture.h"
#include "panels/SeedLayer.h"
#include "widgets/LoopScrollLayer.h"

namespace {

// Opens the panel through the footer as a player does, and compares the flight's target with where
// the panel really draws its entries.
class MachineSeedPanelTest : public MachineTest {
 protected:
  // Returns nullptr when no panel came up, so callers assert the result before using it.
  SeedLayer* openSeedPanel(TapLayer* layer) {
    h.touch("FooterNode/Button_Seed");
    h.advance(0.5);  // the panel's opening animation
    return layer->findChild<SeedLayer>();
  }
  // World position of the seed picture of `kind`'s entry on the panel's current page.
  static engine::Vec2 entryAt(SeedLayer* panel, int kind) {
    LoopScrollLayer* list = panel->getList();
    // Entries are tagged with their seed kind. The kind needs an entry on the current page, so
    // tests put it in stock before opening the panel.
    engine::Node* entry = list->getObjects(list->getCurrentIndex())->getChildByTag(kind);
    engine::Node* picture = entry->getChildByName("Sprite_Seed");
    // The picture's position is relative to its parent, so the parent has to do the conversion.
    return picture->getParent()->convertToWorldSpace(picture->getPosition());
  }
  // Looks at the button itself, whereas getButtonsEnabled() is the screen's own lock; the tests
  // check both.
  bool footerTouchEnabled(TapLayer* layer, const char* name) const {
    return layer->getFooterNode()->find<engine::Button>(name)->isTouchEnabled();
  }
};

TEST_F(MachineSeedPanelTest, OpensInViewModeAndLocksTheFooterUntilItCloses) {
  TapLayer* layer = enterReadyMachine();
  SeedLayer* panel = openSeedPanel(layer);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->getViewMode());
  EXPECT_EQ(panel->getDelegate(), layer);
  EXPECT_TRUE(layer->isSeedPanelOpen());
  EXPECT_FALSE(layer->getButtonsEnabled());
  for (const char* name : {"Button_Seed", "Button_Powerup", "Button_Book", "Button_Shop", "Button_Move"})
    EXPECT_FALSE(footerTouchEnabled(layer, name)) << name;

  h.touch("HeaderNode/Button_Menu");
  EXPECT_FALSE(layer->isMenuOpen()) << "the menu waits while the seed panel is open";
  // The lock covers the buttons only, so the machine goes on counting taps under the panel.
  tapMachine();
  EXPECT_EQ(GameData::getInstance()->getAlterUnitTap(), 1) << "taps on the machine still count";

  h.touch(h.centreOf(panel->getRootNode()->findByPath("Sprite_Win/Button_Close")));
  h.advance(0.5);
  EXPECT_EQ(layer->findChild<SeedLayer>(), nullptr);
  EXPECT_FALSE(layer->isSeedPanelOpen());
  EXPECT_TRUE(layer->getButtonsEnabled());
  for (const char* name : {"Button_Seed", "Button_Powerup", "Button_Book", "Button_Shop", "Button_Move"})
    EXPECT_TRUE(footerTouchEnabled(layer, name)) << name;
}

TEST_F(MachineSeedPanelTest, TheSeedFliesIntoItsEntryOrWhereTheRowWouldPutIt) {
  GameData* data = GameData::getInstance();
  // Kinds 1 and 3 are stocked and 2 is left out, so that the panel has a gap to ask about.
  data->addSeedNum(1, 4);
  data->addSeedNum(3, 2);
  TapLayer* layer = enterReadyMachine();
  EXPECT_EQ(layer->seedTarget(3), engine::Vec2(95, 80)) << "no panel: the lower left";
  SeedLayer* panel = openSeedPanel(layer);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(layer->seedTarget(3), entryAt(panel, 3));
  // One place of 100 right of the first: 95 + 100 = 195. By the same step kind 10 would stand at
  // 995, so it is held 45 short of the right edge.
  EXPECT_EQ(layer->seedTarget(2), engine::Vec2(195, 80)) << "a kind the panel does not show yet";
  EXPECT_EQ(layer->seedTarget(10), engine::Vec2(visible().width - 45, 80)) << "kept on screen";
}

TEST_F(MachineSeedPanelTest, ABreakUnderThePanelLandsInTheEntryAndTheCountShows) {
  GameData* data = GameData::getInstance();
  data->addSeedNum(1, 4);
  TapLayer* layer = enterReadyMachine();
  SeedLayer* panel = openSeedPanel(layer);
  ASSERT_NE(panel, nullptr);
  countTapsUpToTheBreak();
  h.random().push({0.5, 0.5, 0.0, 0.0, 0.5});  // kind 1, 5 seeds
  tapMachine();
  for (int i = 0; i < 120 && data->getAlterUnitStep() != TapLayer::kEjected; ++i) h.tick();
  ASSERT_NE(layer->getFlyingSeed(), nullptr);
  const engine::Vec2 entry = entryAt(panel, 1);
  EXPECT_EQ(layer->seedTarget(1), entry);
  // Measured on the launch frame. After 0.2 s the seed must have covered over 30 percent of the
  // way to the entry, yet still be flying.
  const float startDistance = layer->getFlyingSeed()->getPosition().distance(entry);
  h.advance(0.2);
  ASSERT_NE(layer->getFlyingSeed(), nullptr);
  EXPECT_LT(layer->getFlyingSeed()->getPosition().distance(entry), startDistance * 0.7f);
  h.advance(0.2);
  // 4 in stock plus the 5 of the break; crediting again at the landing would give 14.
  EXPECT_EQ(data->getSeedNum(1), 9);
}

}  // namespace
