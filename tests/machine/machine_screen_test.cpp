// The machine screen after the tutorial: building it, a full cycle of taps, break, flight and the
// next machine, the seeds of a break credited and saved once, at the break, the saves, the menu,
// the footer and the way back to the field.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/GameScene.h"
#include "app/TitleScene.h"
#include "engine/button.h"
#include "engine/label.h"
#include "engine/preferences.h"
#include "machine_fixture.h"
#include "panels/BookLayer.h"
#include "panels/PowerupLayer.h"
#include "panels/SeedLookup.h"
#include "shop/ShopLayer.h"
#include "ui/settings/SettingLayer.h"
#include "widgets/NoticePlate.h"

namespace {

// Runs on the state MachineTest::SetUp() leaves: machine not ready, tap count 0, level 1, no
// seeds. Randomness is fixed by queuing rolls just before the breaking tap; it draws five in order
// (two hit offsets, seed roll, seed count, shake), so a missing or extra value shifts the meaning
// of the ones after it.
class MachineScreen : public MachineTest {
 protected:
  // Taps until the machine has broken; returns the number of counted taps it took.
  int tapUntilBroken() {
    int taps = 0;
    while (GameData::getInstance()->getAlterUnitStep() != TapLayer::kBroken && taps < 100) {
      tapMachine();
      ++taps;
    }
    return taps;
  }
  // Runs the breaking animation until its "getEnd" has launched the seed.
  void waitForEjection() {
    // Steps frame by frame so that the wait ends on the very frame of the launch, with the seed
    // still at its starting point. After 120 ticks it gives up without failing, so tests that need
    // the seed assert getFlyingSeed() next.
    for (int i = 0; i < 120 && GameData::getInstance()->getAlterUnitStep() != TapLayer::kEjected; ++i) h.tick();
  }
  // Half a second outlasts the closing wipe, which is still running at 0.3 s. Afterwards the field
  // scene runs and machine() returns nullptr, so callers go on through GameData and the save.
  void leaveForTheField() {
    h.touch("FooterNode/Button_Move");
    h.advance(0.5);
  }
};

TEST_F(MachineScreen, BuildsTheScreenFromItsLayouts) {
  TapLayer* layer = enterMachine();
  ASSERT_NE(layer, nullptr);
  const engine::Size size = visible();
  EXPECT_EQ(layer->getRootNode()->getContentSize(), size);
  EXPECT_EQ(layer->getHeaderNode()->getPosition(), engine::Vec2(size.width * 0.5f, size.height));
  EXPECT_EQ(layer->getFooterNode()->getPosition(), engine::Vec2(size.width * 0.5f, 0));
  EXPECT_EQ(layer->getGageNode()->getPosition(), engine::Vec2(size.width * 0.5f, size.height / 3));
  // The gauge is placed by the layout but stays hidden on entering.
  EXPECT_FALSE(layer->getGageNode()->isVisible());
  EXPECT_NE(layer->getRootNode()->findByPath("Sprite_Bg/Sprite_Seed/Text_Num"), nullptr);
  EXPECT_EQ(layer->getUnitHome(), layer->getUnitSprite()->getPosition());
  EXPECT_EQ(pictureOf(layer->getUnitSprite()), machinePicture(1, 1));
  EXPECT_FALSE(h.find("Button_Ranking")->isVisible());
  // 40 sets the width of the damage stages, ten taps each, and is not the number of the breaking
  // tap, which is the 42nd.
  EXPECT_EQ(layer->getTapsToBreak(), 40);
  EXPECT_EQ(playCount("sounds/bgm/lab.mp3"), 1);
  ASSERT_NE(layer->getWipeSprite(), nullptr) << "the wipe covers the screen first";
  h.advance(0.4);
  EXPECT_EQ(layer->getWipeSprite(), nullptr);
}

// A tap sets the state by the count it finds. The 41st finds 40 and leaves the third damage; the
// 42nd finds 41, breaks the machine and puts the count back to 0.
TEST_F(MachineScreen, TheMachineIsReadyAtTapOkAndThe42ndCountedTapBreaksIt) {
  enterMachine();
  GameData* data = GameData::getInstance();
  // The state is still kNotReady here. The tap must leave no trace, neither in the count nor in
  // the sounds: the 42 plays of 10.mp3 expected below do not include it.
  tapMachine();
  EXPECT_EQ(data->getAlterUnitTap(), 0) << "no tap counts before tapOk";
  h.advance(1.0);
  ASSERT_EQ(data->getAlterUnitStep(), TapLayer::kIntact);
  for (int i = 0; i < 41; ++i) tapMachine();
  EXPECT_EQ(data->getAlterUnitStep(), TapLayer::kThirdDamage);
  EXPECT_EQ(data->getAlterUnitTap(), 41);
  tapMachine();
  EXPECT_EQ(data->getAlterUnitStep(), TapLayer::kBroken);
  EXPECT_EQ(data->getAlterUnitTap(), 0);
  EXPECT_EQ(seedPlays("10.mp3"), 42);
  EXPECT_EQ(seedPlays("09.mp3"), 1);
  tapMachine();
  EXPECT_EQ(seedPlays("10.mp3"), 42) << "a broken machine takes no taps";
}

TEST_F(MachineScreen, TheSeedFliesToTheLowerLeftAndTheNextMachineComesIn) {
  TapLayer* layer = enterReadyMachine();
  GameData* data = GameData::getInstance();
  countTapsUpToTheBreak();
  // The level changes before the break on purpose: the running machine keeps the level it came in
  // with, so the roll below still uses the row of level 1, and only the next machine shows level
  // 2.
  data->setMadLevel(2);  // bought meanwhile: shows with the next machine
  // The sums start from one: 1 + 70 = 71 is below 91, 1 + 100 = 101 is not, hence kind 2. The
  // count roll 0.5 lies in the middle of 5 to 9, hence 7.
  h.random().push({0.5, 0.5, 0.9, 0.5, 0.5});  // row of level 1 [70, 30]: r = 91 gives kind 2; 7 seeds
  tapMachine();
  ASSERT_EQ(layer->getPendingSeedId(), 2);
  ASSERT_EQ(layer->getPendingSeedCount(), 7);
  waitForEjection();
  ASSERT_NE(layer->getFlyingSeed(), nullptr);
  EXPECT_EQ(seedPlays("08.mp3"), 1);
  // With no seed panel open every kind goes to the same spot at the lower left.
  EXPECT_EQ(layer->seedTarget(2), engine::Vec2(95, 80));
  EXPECT_EQ(layer->getFlyingSeed()->getPosition(), engine::Vec2(visible().width * 0.5f, visible().height * 0.65f));
  EXPECT_FLOAT_EQ(layer->getFlyingSeed()->getScale(), 2.0f);
  // The flight ends within this time, and the landing brings the next machine in at once, so the
  // checks below cover both. That machine takes taps only after its own entrance, awaited further
  // down.
  h.advance(0.35);
  EXPECT_EQ(layer->getFlyingSeed(), nullptr);
  EXPECT_EQ(data->getSeedNum(2), 7);
  EXPECT_EQ(layer->getPendingSeedCount(), 0);
  EXPECT_EQ(layer->getMachineLevel(), 2);
  EXPECT_EQ(pictureOf(layer->getUnitSprite()), machinePicture(2, 1));
  EXPECT_EQ(ReopenedSave()->getSeedNum(2), 7) << "the new machine saves the stock";
  h.advance(0.5);
  EXPECT_EQ(data->getAlterUnitStep(), TapLayer::kIntact);
}

// Once the seeds are in the stock, the screen says which seed and how many came, on a plate below
// the header, whole on the screen.
TEST_F(MachineScreen, TheBreakSaysHowManySeedsOfWhichKindCame) {
  TapLayer* layer = enterReadyMachine();
  countTapsUpToTheBreak();
  h.random().push({0.5, 0.5, 0.9, 0.5, 0.5});  // kind 2, 7 seeds (as above)
  tapMachine();
  waitForEjection();
  EXPECT_EQ(layer->getChildByName(NoticePlate::kName), nullptr) << "not before the seeds have arrived";
  h.advance(0.35);
  engine::Node* plate = layer->getChildByName(NoticePlate::kName);
  ASSERT_NE(plate, nullptr);
  auto* said = dynamic_cast<engine::Label*>(plate->getChildByName(NoticePlate::kTextName));
  ASSERT_NE(said, nullptr);
  EXPECT_EQ(said->getString(), TapLayer::seedsNotice(2, 7));
  // The text is also written out in full, because the comparison with seedsNotice() alone would
  // pass with any wording.
  EXPECT_EQ(said->getString(), "「" + SeedLookup::seedName(2) + "」を\n7個ゲットしたニャ！");
  // An empty name would satisfy both comparisons above, since each side would hold the same empty
  // quotes.
  EXPECT_FALSE(SeedLookup::seedName(2).empty());
  const engine::Rect box = plate->getWorldBoundingBox();
  EXPECT_GE(box.minX(), 0);
  EXPECT_LE(box.maxX(), visible().width);
  EXPECT_LE(box.maxY(), visible().height - 110) << "below the header";
  // A panel opened while it shows is drawn over it.
  h.touch("FooterNode/Button_Powerup");
  const auto& children = layer->getChildren();
  // Gives a node's index among the layer's children, or the number of children when it is not
  // there. The list is held by reference, so it includes the panel just opened.
  const auto at = [&children](const engine::Node* node) {
    return std::find_if(children.begin(), children.end(), [node](const auto& c) { return c.get() == node; }) -
           children.begin();
  };
  engine::Node* panel = nullptr;
  for (const auto& child : children)
    if (dynamic_cast<PowerupLayer*>(child.get())) panel = child.get();
  ASSERT_NE(panel, nullptr);
  // At equal z-order the later child is drawn on top, so the z-order alone does not decide; the
  // plate must also come before the panel in the list.
  EXPECT_LE(plate->getLocalZOrder(), panel->getLocalZOrder());
  EXPECT_LT(at(plate), at(panel));
}

// A kill at any moment after the break finds its seeds in the save: they are credited and saved
// at the break, before the animation and the flight.
TEST_F(MachineScreen, TheSeedsOfABreakAreSavedAtTheBreak) {
  TapLayer* layer = enterReadyMachine();
  GameData* data = GameData::getInstance();
  // 41 is the count that the breaking tap has to find; the tap itself is the 42nd.
  data->setAlterUnitTap(41);
  h.random().push({0.5, 0.5, 0.9, 0.5, 0.5});  // kind 2, 7 seeds
  tapMachine();
  ASSERT_EQ(data->getAlterUnitStep(), TapLayer::kBroken);
  EXPECT_EQ(data->getSeedNum(2), 7);
  // Read before any wait, so neither the landing nor the periodic save can have written the seeds.
  EXPECT_EQ(ReopenedSave()->getSeedNum(2), 7);
  waitForEjection();
  ASSERT_NE(layer->getFlyingSeed(), nullptr);
  EXPECT_EQ(ReopenedSave()->getSeedNum(2), 7) << "during the flight";
  h.advance(0.35);
  // The stock stays at 7; a second credit at the landing would make it 14.
  EXPECT_EQ(data->getSeedNum(2), 7) << "the landing adds nothing more";
  EXPECT_EQ(ReopenedSave()->getSeedNum(2), 7);
}

TEST_F(MachineScreen, SeedsOnTheirWayAreAddedOnceWhenTheScreenIsLeftAndSaved) {
  TapLayer* layer = enterReadyMachine();
  GameData* data = GameData::getInstance();
  countTapsUpToTheBreak();
  // Roll 0.0 gives r = 1, which falls to kind 1, and count roll 0.0 gives the smallest yield, 5.
  h.random().push({0.5, 0.5, 0.0, 0.0, 0.5});  // kind 1, 5 seeds
  tapMachine();
  ASSERT_EQ(layer->getPendingSeedCount(), 5);
  // Leaves while the breaking animation still runs, before the seed is launched; the state
  // therefore stays kBroken, as checked below.
  leaveForTheField();
  ASSERT_EQ(machine(), nullptr);
  EXPECT_EQ(data->getSeedNum(1), 5);
  // Gives anything still scheduled by the old screen time to run; a late second credit would show
  // as 10.
  h.advance(2.0);
  EXPECT_EQ(data->getSeedNum(1), 5) << "added once";
  EXPECT_EQ(ReopenedSave()->getSeedNum(1), 5);
  EXPECT_EQ(data->getAlterUnitStep(), TapLayer::kBroken) << "the machine state outlives the screen";
  enterMachine();
  h.advance(1.0);
  EXPECT_EQ(data->getAlterUnitStep(), TapLayer::kIntact) << "animation0 replays on the next visit";
}

TEST_F(MachineScreen, SavesUnitsAndLevelsEvery30Seconds) {
  enterReadyMachine();
  // Changed in memory only. The two checks stand on either side of the periodic save: 29 s later
  // the save still holds level 1, and 1.5 s after that it holds 4.
  GameData::getInstance()->setMadLevel(4);
  h.advance(29.0);
  EXPECT_EQ(ReopenedSave()->getMadLevel(), 1);
  h.advance(1.5);
  EXPECT_EQ(ReopenedSave()->getMadLevel(), 4);
}

// The counterpart is in the tutorial tests, where entering the machine must make no such request.
TEST_F(MachineScreen, AsksForAnInterstitialOnEnteringAfterTheTutorial) {
  enterMachine();
  h.advance(0.5);
  EXPECT_EQ(bridgeCount("showIntersAdView()"), 1);
}

TEST_F(MachineScreen, ATapWithTheMenuOpenClosesItAndStillCounts) {
  TapLayer* layer = enterReadyMachine();
  h.touch("HeaderNode/Button_Menu");
  // Without this the check that the menu has closed would also pass for a menu that never opened.
  ASSERT_TRUE(layer->isMenuOpen());
  tapMachine();
  EXPECT_FALSE(layer->isMenuOpen());
  EXPECT_FALSE(h.find("Sprite_Menu_Win")->isVisible());
  EXPECT_EQ(GameData::getInstance()->getAlterUnitTap(), 1);
}

TEST_F(MachineScreen, TheUpgradePanelLocksTheButtonsUntilItCloses) {
  TapLayer* layer = enterReadyMachine();
  h.touch("FooterNode/Button_Powerup");
  PowerupLayer* panel = childOf<PowerupLayer>(layer);
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(layer->getButtonsEnabled());
  EXPECT_EQ(panel->getDelegate(), layer);
  h.touch("PowerupNode/Sprite_Win/Button_Close");
  EXPECT_EQ(childOf<PowerupLayer>(layer), nullptr);
  EXPECT_TRUE(layer->getButtonsEnabled());
}

TEST_F(MachineScreen, TheBookAndTheShopReportToTheScreen) {
  TapLayer* layer = enterReadyMachine();
  h.touch("FooterNode/Button_Book");
  auto* book = layer->findChild<BookLayer>();
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->getDelegate(), layer);
  EXPECT_FALSE(layer->getButtonsEnabled());
  // The book still holds the button lock, so this touch must be ignored.
  h.touch("FooterNode/Button_Shop");
  EXPECT_EQ(layer->findChild<ShopLayer>(), nullptr) << "one panel at a time";
  // The test plays the book's part by hand: the report to the screen releases the lock, and the
  // removal takes the panel away. Without the report the next touch on the shop button would do
  // nothing.
  layer->bookLayerClose();
  book->removeFromParent();
  h.touch("FooterNode/Button_Shop");
  auto* shop = layer->findChild<ShopLayer>();
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->getDelegate(), layer);
}

TEST_F(MachineScreen, TheSettingsPanelOpensFromTheMenu) {
  TapLayer* layer = enterReadyMachine();
  h.touch("HeaderNode/Button_Menu");
  h.touch("Sprite_Menu_Win/Button_Setting");
  ASSERT_NE(childOf<SettingLayer>(layer), nullptr);
  EXPECT_FALSE(layer->getButtonsEnabled());
  h.touch("SettingNode/Sprite_Win/Button_Close");
  EXPECT_TRUE(layer->getButtonsEnabled());
}

// Settings and help share the screen's button lock: while the move button's wipe holds it, they
// do nothing.
TEST_F(MachineScreen, SettingsAndHelpWaitWhileTheButtonsAreLocked) {
  TapLayer* layer = enterReadyMachine();
  // The menu has to be open before the move button takes the lock: both buttons under test sit in
  // its window, and only the lock may stop them.
  h.touch("HeaderNode/Button_Menu");
  h.touch("FooterNode/Button_Move");
  ASSERT_FALSE(layer->getButtonsEnabled());
  h.touch("Sprite_Menu_Win/Button_Setting");
  EXPECT_EQ(childOf<SettingLayer>(layer), nullptr);
  h.touch("Sprite_Menu_Win/Button_Help");
  // Help leads to the title scene, so both the running scene and a transition just begun are ruled
  // out.
  EXPECT_EQ(dynamic_cast<TitleScene*>(engine::Director::instance().getRunningScene()), nullptr);
  EXPECT_FALSE(engine::Director::instance().isInTransition());
}

TEST_F(MachineScreen, TheSettingsPanelReportsToTheScreen) {
  TapLayer* layer = enterReadyMachine();
  h.touch("HeaderNode/Button_Menu");
  h.touch("Sprite_Menu_Win/Button_Setting");
  SettingLayer* panel = childOf<SettingLayer>(layer);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->getDelegate(), layer);
}

TEST_F(MachineScreen, TheNotificationSwitchIsStoredAndCancelsTheNotification) {
  TapLayer* layer = enterReadyMachine();
  h.touch("HeaderNode/Button_Menu");
  h.touch("Sprite_Menu_Win/Button_Push");
  EXPECT_FALSE(layer->getLocalPush());
  // The default passed is true, so false can only come from a stored value.
  EXPECT_FALSE(engine::Preferences::instance().getBoolForKey("local_push", true));
  EXPECT_EQ(bridgeCount("cancelLocalNotification(1)"), 1);
}

TEST_F(MachineScreen, TheMoveButtonWipesBackToANewField) {
  TapLayer* layer = enterReadyMachine();
  h.touch("FooterNode/Button_Move");
  EXPECT_FALSE(layer->getButtonsEnabled());
  EXPECT_EQ(seedPlays("04.mp3"), 1);
  h.advance(0.3);
  EXPECT_NE(machine(), nullptr) << "the wipe runs first";
  h.advance(0.2);
  EXPECT_EQ(machine(), nullptr);
  EXPECT_NE(dynamic_cast<GameScene*>(h.scene()), nullptr);
}

// A field scene that cannot be made leaves the machine usable, not under a closed wipe.
TEST_F(MachineScreen, AFieldThatCannotBeMadeLeavesTheMachineUsable) {
  TapLayer* layer = enterReadyMachine();
  // Stands in for a failing field scene; the wipe has already closed when the maker is asked, so
  // the screen must undo both the wipe and the button lock.
  layer->setFieldSceneMaker([]() -> engine::Scene* { return nullptr; });
  h.touch("FooterNode/Button_Move");
  h.advance(0.5);
  EXPECT_EQ(machine(), layer);
  EXPECT_TRUE(layer->getButtonsEnabled());
  EXPECT_EQ(layer->getChildByName("Sprite_Closing_Wipe"), nullptr);
  h.touch("FooterNode/Button_Move");
  // The sound plays once per accepted press, so a second play proves that the lock was released.
  EXPECT_EQ(seedPlays("04.mp3"), 2) << "the button works again";
}

TEST_F(MachineScreen, PlayTimeCountsOnlyAfterTheTutorial) {
  GameData* data = GameData::getInstance();
  plant(0, UNIT_GROW_SEED);
  // Read before entering, because the second spent in enterReadyMachine() counts as play time too.
  // The unit grows although the field is not on screen; during the tutorial it must not.
  const int before = data->units[0]->getNowGrowStep();
  enterReadyMachine();
  h.advance(3.0);
  EXPECT_GT(data->units[0]->getNowGrowStep(), before);
}

}  // namespace
