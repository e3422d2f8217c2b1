// Building, entering and leaving the field: the entrance wipe, the unit pictures with their pulse
// and wobble, the header menu (notification switch, settings, back to the title) and the guide the
// field opens on entering at tutorial steps 0 and 13.
#include <gtest/gtest.h>

#include <cmath>

#include "app/TitleScene.h"
#include "engine/button.h"
#include "engine/preferences.h"
#include "engine/sprite.h"
#include "field/NaviLayer.h"
#include "field_fixture.h"
#include "resources/ResourcesManager.h"
#include "ui/settings/SettingLayer.h"

namespace {

// Each test prepares the game state, the stored preferences or the planted units first and then
// enters the field, since the field reads them while it is built and entered. Touches and time go
// through the harness h, and the results are read from the layer's nodes, the recorded sounds, the
// recorded bridge calls and GameData. A scene change takes effect at the next tick, so tests that
// replace the scene themselves tick or advance before they look. GameData, the preferences and the
// recorded counts carry over from one entry to the next within a test, so later expectations build
// on earlier ones.
class FieldScreen : public FieldTest {
 protected:
  // Identifies a picture by its texture's key. A null sprite or one without a texture gives an
  // empty string, so callers can compare without checking first.
  static std::string pictureOf(engine::Sprite* sprite) {
    return sprite && sprite->getTexture() ? sprite->getTexture()->getKey() : "";
  }
  // Needs a field past the tutorial with no seed panel open, otherwise the touch is ignored. A
  // failed ASSERT leaves only this helper; the calling test carries on.
  void openMenu() {
    h.touch("Button_Menu");
    ASSERT_TRUE(field()->isMenuOpen());
  }
};

TEST_F(FieldScreen, BuildsTheScreenFromItsLayouts) {
  MainLayer* layer = enterField();
  ASSERT_NE(layer, nullptr);
  const engine::Size size = visible();
  EXPECT_EQ(layer->getMainNode()->getContentSize(), size);
  EXPECT_EQ(layer->getHeaderNode()->getPosition(), engine::Vec2(size.width * 0.5f, size.height));
  EXPECT_EQ(layer->getFooterNode()->getPosition(), engine::Vec2(size.width * 0.5f, 0));
  // Slot nodes are numbered from 1 while units count from 0: plant(20) puts its picture under
  // Sprite_Mad_21, as the child with tag 21.
  for (int i = 1; i <= 25; ++i)
    EXPECT_NE(layer->getMainNode()->findByPath("Sprite_Bg/Sprite_Mad_" + std::to_string(i)), nullptr) << i;
  EXPECT_NE(layer->getMainNode()->findByPath("Sprite_Bg0"), nullptr);
  EXPECT_NE(layer->getMainNode()->findByPath("Button_Navi"), nullptr);
  EXPECT_NE(layer->getMainNode()->findByPath("Text_Navi"), nullptr);
  EXPECT_EQ(layer->getShineSprite()->getParent(), layer->getMainNode()->findByPath("Sprite_Bg/Node_Shine"));
  EXPECT_EQ(layer->getWaterSprite()->getParent(), layer->getMainNode()->findByPath("Sprite_Bg/Node_Water"));
  // The light is held at its bottom edge and the water at its top edge, so pictures of other
  // heights keep that edge on their node.
  EXPECT_EQ(layer->getShineSprite()->getAnchorPoint(), engine::Vec2(0.5f, 0));
  EXPECT_EQ(layer->getWaterSprite()->getAnchorPoint(), engine::Vec2(0.5f, 1));
  EXPECT_FLOAT_EQ(layer->getShineSprite()->getScale(), 0.6f);
  EXPECT_FLOAT_EQ(layer->getWaterSprite()->getScale(), 0.8f);
  EXPECT_FALSE(layer->getSeedCursor()->isVisible());
  EXPECT_FALSE(layer->getPointerSprite()->isVisible());
  EXPECT_FLOAT_EQ(layer->getPointerSprite()->getGlobalZOrder(), 999);
  engine::Node* house = layer->getChildByTag(MainLayer::kHouseButtonTag);
  ASSERT_NE(dynamic_cast<engine::Button*>(house), nullptr);
  EXPECT_EQ(house->getPosition(), engine::Vec2(10, size.height - 110));
  EXPECT_FALSE(h.find("Button_Ranking")->isVisible());
  EXPECT_FALSE(h.find("Sprite_Menu_Win")->isVisible());
  EXPECT_EQ(playCount(AudioManager::getBgmPath(AudioManager::BGM_MAIN)), 1);
  EXPECT_TRUE(sound->plays().front().loop);
  // Drawing order: field layout, seed cursor, header, footer, pointer, house button.
  const auto& children = layer->getChildren();
  // The indexing below would read past the end with fewer than six children, so the test has to
  // stop here.
  ASSERT_GE(children.size(), 6u);
  EXPECT_EQ(children[0].get(), layer->getMainNode());
  EXPECT_EQ(children[1].get(), layer->getSeedCursor());
  EXPECT_EQ(children[2].get(), layer->getHeaderNode());
  EXPECT_EQ(children[3].get(), layer->getFooterNode());
  EXPECT_EQ(children[4].get(), layer->getPointerSprite());
  EXPECT_EQ(children[5].get(), house);
}

// The first-time flag decides about the wipe: the first entry finds it set, shows no wipe and
// clears it, and so the second entry plays one.
TEST_F(FieldScreen, FirstEntryHasNoWipeAndTheNextShowsSevenPictures) {
  MainLayer* first = enterField();
  EXPECT_EQ(first->getWipeSprite(), nullptr);
  EXPECT_FALSE(GameData::getInstance()->getShowFirstTime());

  // The scene is replaced by hand, so that the first picture can be read in the very frame in
  // which the field enters.
  engine::Director::instance().replaceScene(GameScene::create());
  std::vector<std::pair<std::string, double>> shown;
  // The field enters during the coming tick, so its start time is the present time plus one frame.
  const double entered = engine::Director::instance().getTotalTime() + h.kFrame;
  h.tick();
  MainLayer* second = field();
  ASSERT_NE(second, first);
  engine::Sprite* wipe = second->getWipeSprite();
  ASSERT_NE(wipe, nullptr);
  EXPECT_EQ(wipe->getPosition(), engine::Vec2(visible().width * 0.5f, visible().height * 0.5f));
  // Keeps the sprite alive once the field has removed it; the loop and the checks after it still
  // ask for its parent and picture.
  engine::RefPtr<engine::Sprite> held(wipe);
  shown.emplace_back(pictureOf(wipe), 0.0);
  // Records a picture only when it differs from the last one. The limit of 20 frames ends the loop
  // even if the wipe is never removed.
  for (int frame = 0; frame < 20 && held->getParent(); ++frame) {
    h.tick();
    const double at = engine::Director::instance().getTotalTime() - entered;
    if (pictureOf(held.get()) != shown.back().first) shown.emplace_back(pictureOf(held.get()), at);
  }
  const double removedAt = engine::Director::instance().getTotalTime() - entered;
  ASSERT_EQ(shown.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    // The file numbers run downwards: i = 0 expects wipe07.png and i = 6 expects wipe01.png.
    EXPECT_EQ(shown[std::size_t(i)].first, "csb2/common/wipe0" + std::to_string(7 - i) + ".png");
    if (i > 0) {
      // A change shows only at a frame's end, so it may come up to one frame late but not early.
      // Picture 3 is due at 0.15 s and may appear until 0.15 s plus a frame, with 1 ms allowed for
      // rounding.
      EXPECT_GE(shown[std::size_t(i)].second, 0.05 * i - 1e-3) << "picture " << i;
      EXPECT_LT(shown[std::size_t(i)].second, 0.05 * i + h.kFrame + 1e-3) << "picture " << i;
    }
  }
  EXPECT_EQ(held->getParent(), nullptr) << "removed after the seventh delay";
  // Seven pictures of 0.05 s each make 0.35 s, so the last picture also gets its full time before
  // the sprite goes.
  EXPECT_GE(removedAt, 0.35 - 1e-3);
  EXPECT_LT(removedAt, 0.35 + h.kFrame + 1e-3);
  // The field must forget the sprite as well as remove it, or its pointer would outlive the node.
  EXPECT_EQ(second->getWipeSprite(), nullptr);
}

TEST_F(FieldScreen, TheWipeEndingAtStepFiveShowsTheGuide) {
  // With the flag cleared even this first entry plays the wipe, whose end opens the guide. Just
  // after entering there is none yet; 0.4 s is past the wipe's 0.35 s.
  GameData::getInstance()->setShowFirstTime(false);
  GameData::getInstance()->setTutoStep(5);
  MainLayer* layer = enterField();
  EXPECT_EQ(layer->findChild<NaviLayer>(), nullptr);
  h.advance(0.4);
  NaviLayer* guide = layer->findChild<NaviLayer>();
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->getDelegate(), layer);
  EXPECT_EQ(GameData::getInstance()->getTutoStep(), 6);
}

TEST_F(FieldScreen, UnitsPulseAtTheSpeedOfTheLightLevel) {
  // The seconds are one leg of the pulse, not the whole of it: the scale reaches its upper value
  // after one leg and is back 0.2 below it after the second. A higher light level shortens the
  // leg.
  const struct {
    int level;
    float seconds;
  } cases[] = {{1, 1.5f}, {10, 0.6f}};
  for (const auto& c : cases) {
    // The second pass plants slot 20 again, so the unit of the first pass has to go.
    GameData::getInstance()->units.clear();
    GameData::getInstance()->setShineLevel(c.level);
    TumbitUnit* unit = plant(20);
    MainLayer* layer = enterField();
    engine::Node* slot = layer->getMainNode()->findByPath("Sprite_Bg/Sprite_Mad_21");
    auto* picture = dynamic_cast<engine::Sprite*>(slot->getChildByTag(21));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getSpriteFrame(), engine::SpriteFrameCache::instance().getSpriteFrameByName(unit->getGrowImage()));
    EXPECT_EQ(picture->getAnchorPoint(), engine::Vec2(0.5f, 0));
    EXPECT_EQ(picture->getPosition(), engine::Vec2(slot->getContentSize().width * 0.5f, slot->getContentSize().height * 0.5f));
    const float to = unit->getGrowScaleTo();
    h.advance(c.seconds);
    EXPECT_NEAR(picture->getScale(), to, 0.02f) << "level " << c.level;
    h.advance(c.seconds);
    EXPECT_NEAR(picture->getScale(), to - 0.2f, 0.02f) << "level " << c.level;
    EXPECT_FLOAT_EQ(picture->getSkewX(), 0.0f);
  }
}

TEST_F(FieldScreen, AChangedUnitWobblesWhenTheRollIsAboveNinety) {
  const struct {
    // The roll is 1 + u × 100 cut to a whole number: 0.905 gives 91, which is above ninety, and
    // 0.895 gives 90, which is not.
    double u;
    bool wobbles;
  } cases[] = {{0.905, true}, {0.895, false}};
  TumbitUnit* unit = plant(0);
  MainLayer* layer = enterField();
  for (const auto& c : cases) {
    // Only a unit marked as changed gets a new picture from setupUnitImage(false). Without the
    // mark the old picture would stay and the number pushed below would not be used for a wobble.
    unit->setGrowUp(true);
    h.random().push(c.u);
    layer->setupUnitImage(false);
    auto* picture = layer->getMainNode()->findByPath("Sprite_Bg/Sprite_Mad_1")->getChildByTag(1);
    ASSERT_NE(picture, nullptr);
    EXPECT_FLOAT_EQ(picture->getScale(), unit->getGrowScaleFrom());
    h.advance(1.0);
    if (!c.wobbles) {
      EXPECT_FLOAT_EQ(picture->getSkewX(), 0.0f);
      continue;
    }
    EXPECT_NEAR(picture->getSkewX(), 5.0f, 0.2f);
    // The first half lasts as long as its scale (1.5 s at light level 1); the second skews back.
    h.advance(1.0);
    // The way back starts at 1.5 s and takes 1 s, so at 2.0 s half of the 5 degrees are left and
    // at 2.5 s none.
    EXPECT_NEAR(picture->getSkewX(), 2.5f, 0.2f) << "half way back";
    h.advance(0.5);
    EXPECT_NEAR(picture->getSkewX(), 0.0f, 0.2f) << "back upright";
  }
}

TEST_F(FieldScreen, AUnitWithoutAPictureLeavesItsSlotEmpty) {
  TumbitUnit* unit = plant(6);
  MainLayer* layer = enterField();
  engine::Node* slot = layer->getMainNode()->findByPath("Sprite_Bg/Sprite_Mad_7");
  EXPECT_EQ(slot->getChildrenCount(), 1u);
  unit->setGrowType(77);  // no such picture
  unit->setGrowUp(true);
  layer->setupUnitImage(false);
  // The old picture is taken away even though no new one can be made, so a changed unit never
  // keeps showing its former stage.
  EXPECT_EQ(slot->getChildrenCount(), 0u);
}

TEST_F(FieldScreen, TheMenuOpensOnlyAfterTheTutorialAndClosesAtTheNextTouch) {
  GameData::getInstance()->setTutoStep(14);
  MainLayer* layer = enterField();
  h.touch("Button_Menu");
  EXPECT_FALSE(layer->isMenuOpen());
  GameData::getInstance()->setTutoStep(15);
  h.touch("Button_Menu");
  EXPECT_TRUE(layer->isMenuOpen());
  EXPECT_TRUE(h.find("Sprite_Menu_Win")->isVisible());
  EXPECT_EQ(playCount(AudioManager::getSePath(AudioManager::SE_01)), 1);
  // While the menu is open, a touch on its own button only closes it. It must not close and reopen
  // it in one go.
  h.touch("Button_Menu");
  EXPECT_FALSE(layer->isMenuOpen());
  EXPECT_EQ(playCount(AudioManager::getSePath(AudioManager::SE_02)), 1);
  h.touch("Button_Menu");
  h.touch(engine::Vec2(320, 500));  // anywhere on the field
  EXPECT_FALSE(layer->isMenuOpen());
  EXPECT_FALSE(h.find("Sprite_Menu_Win")->isVisible());
}

TEST_F(FieldScreen, TheMenuWaitsWhileTheSeedPanelIsOpen) {
  MainLayer* layer = enterField();
  layer->setSeedPanelOpen(true);
  h.touch("Button_Menu");
  EXPECT_FALSE(layer->isMenuOpen());
  // The refused touch is silent too, so the check for the seed panel has to come before the
  // opening sound.
  EXPECT_EQ(playCount(AudioManager::getSePath(AudioManager::SE_01)), 0);
  layer->setSeedPanelOpen(false);
  h.touch("Button_Menu");
  EXPECT_TRUE(layer->isMenuOpen());
}

TEST_F(FieldScreen, TheNotificationSwitchStoresItsPreference) {
  MainLayer* layer = enterField();
  EXPECT_TRUE(layer->getLocalPush());
  auto* push = h.find<engine::Button>("Sprite_Menu_Win/Button_Push");
  ASSERT_NE(push, nullptr);
  auto& frames = engine::SpriteFrameCache::instance();
  EXPECT_EQ(push->getNormalPicture(), frames.getSpriteFrameByName("csb2/menu/push_on_btn.png"));
  openMenu();

  EXPECT_EQ(bridgeCount("cancelLocalNotification(1)"), 0);
  h.touch("Sprite_Menu_Win/Button_Push");  // off: cancels notification 1
  EXPECT_FALSE(layer->getLocalPush());
  EXPECT_EQ(bridgeCount("cancelLocalNotification(1)"), 1);
  EXPECT_EQ(push->getNormalPicture(), frames.getSpriteFrameByName("csb2/menu/push_off_btn.png"));
  EXPECT_EQ(playCount(AudioManager::getSePath(AudioManager::SE_02)), 1);
  const std::string file = engine::Preferences::instance().filePath();
  engine::Preferences::instance().close();  // what is on disk, not what is in memory
  engine::Preferences::instance().open(file);
  // The default is the opposite of the expected value, so a key missing from the file fails the
  // test. The check after switching on passes false for the same reason.
  EXPECT_FALSE(engine::Preferences::instance().getBoolForKey("local_push", true));

  h.touch("Sprite_Menu_Win/Button_Push");
  EXPECT_TRUE(layer->getLocalPush());
  EXPECT_EQ(push->getNormalPicture(), frames.getSpriteFrameByName("csb2/menu/push_on_btn.png"));
  EXPECT_EQ(playCount(AudioManager::getSePath(AudioManager::SE_01)), 2);  // the menu, the switch
  EXPECT_EQ(bridgeCount("cancelLocalNotification(1)"), 1) << "switching on cancels nothing";
  engine::Preferences::instance().close();
  engine::Preferences::instance().open(file);
  EXPECT_TRUE(engine::Preferences::instance().getBoolForKey("local_push", false));
}

TEST_F(FieldScreen, AnInterstitialIsAskedForOnEnteringOnlyAfterTheTutorial) {
  GameData::getInstance()->setTutoStep(14);
  enterField();
  EXPECT_EQ(bridgeCount("showIntersAdView()"), 0);
  GameData::getInstance()->setTutoStep(15);
  enterField();
  EXPECT_EQ(bridgeCount("showIntersAdView()"), 1) << "once per entry";
  // Through a fade (as from the title): when the fade has ended.
  engine::Director::instance().replaceSceneWithFade(GameScene::create(), 1.0f, engine::Color3B::white());
  // 0.5 s lies inside the 1 s fade, so the count must still be 1; after 0.6 s more the fade is
  // over and the second request has been made.
  h.advance(0.5);
  EXPECT_EQ(bridgeCount("showIntersAdView()"), 1);
  h.advance(0.6);
  EXPECT_EQ(bridgeCount("showIntersAdView()"), 2);
}

TEST_F(FieldScreen, ANewFieldStartsFromTheStoredSwitch) {
  // Stored before entering, because the field takes the switch's state and its button picture from
  // the preference when it is built.
  engine::Preferences::instance().setBoolForKey("local_push", false);
  MainLayer* layer = enterField();
  EXPECT_FALSE(layer->getLocalPush());
  auto* push = h.find<engine::Button>("Sprite_Menu_Win/Button_Push");
  EXPECT_EQ(push->getNormalPicture(),
            engine::SpriteFrameCache::instance().getSpriteFrameByName("csb2/menu/push_off_btn.png"));
}

TEST_F(FieldScreen, SettingsOpenOncePanelAtATime) {
  MainLayer* layer = enterField();
  openMenu();
  h.touch("Sprite_Menu_Win/Button_Setting");
  SettingLayer* panel = layer->findChild<SettingLayer>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->getDelegate(), layer);
  EXPECT_EQ(panel->getPosition(), engine::Vec2(0, 0));
  EXPECT_FALSE(layer->getButtonsEnabled());
  // Reports the close straight to the field, as the panel's delegate, to show that this call alone
  // unlocks the buttons.
  layer->settingLayerClose();
  EXPECT_TRUE(layer->getButtonsEnabled());
}

TEST_F(FieldScreen, HelpGoesBackToANewTitleThroughAWhiteFade) {
  enterField();
  openMenu();
  h.touch("Sprite_Menu_Win/Button_Help");
  // The title may already have replaced the field as the current scene, so either no field is
  // found or its buttons are locked. Both keep a second touch from starting another change.
  EXPECT_FALSE(field() != nullptr && field()->getButtonsEnabled());
  EXPECT_NE(dynamic_cast<TitleScene*>(h.scene()), nullptr);
  EXPECT_TRUE(engine::Director::instance().isInTransition());
  h.advance(1.1);
  EXPECT_FALSE(engine::Director::instance().isInTransition());
  EXPECT_NE(dynamic_cast<TitleScene*>(h.scene()), nullptr);
}

// Showing the guide moves the step on at once, before any page is touched: 0 becomes 1 and 13
// becomes 14. The texts column picks the list of pages the guide must hold.
TEST_F(FieldScreen, EnteringAtStepZeroOrThirteenShowsTheGuide) {
  const struct {
    int step;
    int texts;
    int next;
  } cases[] = {{0, 0, 1}, {13, 13, 14}};
  for (const auto& c : cases) {
    GameData::getInstance()->setTutoStep(c.step);
    MainLayer* layer = enterField();
    NaviLayer* guide = layer->findChild<NaviLayer>();
    ASSERT_NE(guide, nullptr) << "step " << c.step;
    EXPECT_EQ(guide->getDelegate(), layer);
    EXPECT_EQ(GameData::getInstance()->getTutoStep(), c.next);
    // The guide showed its first page on entering; the rest wait, last page first.
    std::vector<std::string> rest = ResourcesManager::sharedManager()->getTutoTextList(c.texts);
    // Calling pop_back on an empty vector is undefined, so the test stops here if there are no
    // texts.
    ASSERT_FALSE(rest.empty());
    // Pages are taken from the back of the list, so the one already on screen is the last element.
    rest.pop_back();
    EXPECT_EQ(guide->getPages(), rest) << "step " << c.step;
  }
}

TEST_F(FieldScreen, NoGuideAtOtherSteps) {
  // Step 5 belongs here although it has a guide: that one waits for the end of the wipe, and no
  // time is advanced after entering.
  for (int step : {1, 5, 12, 14, 15}) {
    GameData::getInstance()->setTutoStep(step);
    MainLayer* layer = enterField();
    EXPECT_EQ(layer->findChild<NaviLayer>(), nullptr) << "step " << step;
    EXPECT_EQ(GameData::getInstance()->getTutoStep(), step);
  }
}

TEST_F(FieldScreen, LeavingStopsTheUpdateTheTouchesAndEverySound) {
  MainLayer* layer = enterField();
  // Keeps the layer alive after its scene is gone, so that its schedule can still be asked about.
  engine::RefPtr<MainLayer> held(layer);
  // Entering may already have stopped sounds, so the test compares with the count taken here and
  // expects exactly one more.
  const int stops = sound->stopAllCalls();
  const std::size_t listeners = engine::Director::instance().getTouchDispatcher().listenerCount();
  engine::Director::instance().replaceScene(engine::Scene::create());
  h.tick();
  EXPECT_EQ(sound->stopAllCalls(), stops + 1);
  EXPECT_FALSE(held->isScheduled(MainLayer::kUpdateKey));
  // Only a drop is required, not an exact number, so the test does not depend on how many
  // listeners the field's buttons and layers register.
  EXPECT_LT(engine::Director::instance().getTouchDispatcher().listenerCount(), listeners);
}

}  // namespace
