// The field's footer, house and navi buttons: which tutorial steps each works at, the lock that
// keeps a second button from starting, the closing wipe and what happens when the screen or panel a
// button leads to cannot be created.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/button.h"
#include "engine/capture.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "field/NaviLayer.h"
#include "field_fixture.h"
#include "panels/SeedLayer.h"

namespace {

class FieldButtonsTest : public FieldTest {
 protected:
  engine::Node* button(const std::string& name) const {
    if (name == "house") return field()->getChildByTag(MainLayer::kHouseButtonTag);
    if (name == "Button_Navi") return field()->getMainNode()->findByPath(name);
    return field()->getFooterNode()->findByPath(name);
  }
  // Wipe pictures on the field (the closing wipe is a sprite added to the field).
  int wipes() const {
    int n = 0;
    for (const auto& child : field()->getChildren())
      if (auto* sprite = dynamic_cast<engine::Sprite*>(child.get()); sprite && sprite != field()->getSeedCursor() &&
                                                                     sprite != field()->getPointerSprite() &&
                                                                     sprite->getTexture() &&
                                                                     sprite->getTexture()->getKey().find("wipe") !=
                                                                         std::string::npos)
        ++n;
    return n;
  }
  int se(AudioManager::SeType type) const { return playCount(AudioManager::getSePath(type)); }
};

// Each button is tried at every step from 0 to 15 on a freshly entered field; a working button
// plays its sound (and the seed button opens planting mode), a gated one does nothing at all.
TEST_F(FieldButtonsTest, EachButtonWorksOnlyAtItsTutorialSteps) {
  const struct {
    const char* name;
    std::set<int> steps;  // besides the steps above 14
    AudioManager::SeType sound;
  } buttons[] = {
      {"Button_Seed", {6}, AudioManager::SE_01},   {"Button_Powerup", {9}, AudioManager::SE_01},
      {"Button_Book", {}, AudioManager::SE_01},    {"Button_Shop", {}, AudioManager::SE_01},
      {"Button_Move", {3}, AudioManager::SE_04},   {"house", {12}, AudioManager::SE_04},
  };
  GameData* data = GameData::getInstance();
  for (const auto& b : buttons) {
    for (int step = 0; step <= 15; ++step) {
      SCOPED_TRACE(::testing::Message() << b.name << " at step " << step);
      data->setTutoStep(15);
      data->setShowFirstTime(true);  // no entrance wipe, and no guide at its end
      MainLayer* layer = enterField();
      data->setTutoStep(step);
      const int before = se(b.sound);
      engine::Node* target = button(b.name);
      ASSERT_NE(target, nullptr);
      h.touch(h.centreOf(target));
      const bool works = step > 14 || b.steps.count(step) != 0;
      EXPECT_EQ(se(b.sound) - before, works ? 1 : 0);
      if (std::string(b.name) == "Button_Seed") {
        EXPECT_EQ(layer->isSeedPanelOpen(), works);
      }
      if (!works) {
        EXPECT_TRUE(layer->getButtonsEnabled());
      }
    }
  }
}

TEST_F(FieldButtonsTest, ThePowerupButtonHidesThePointer) {
  MainLayer* layer = enterField();
  GameData::getInstance()->setTutoStep(9);
  layer->getPointerSprite()->setVisible(true);
  h.touch(h.centreOf(button("Button_Powerup")));
  EXPECT_FALSE(layer->getPointerSprite()->isVisible());
}

// While planting the footer takes no touches and the house button, still touchable, is held by
// the lock.
TEST_F(FieldButtonsTest, APanelOrWipeInProgressHoldsTheOtherButtons) {
  MainLayer* layer = enterField();
  h.touch(h.centreOf(button("Button_Seed")));
  ASSERT_TRUE(layer->isSeedPanelOpen());
  const int before = se(AudioManager::SE_04);
  h.touch(h.centreOf(button("house")));
  h.touch(h.centreOf(button("Button_Move")));
  EXPECT_EQ(se(AudioManager::SE_04), before);
  EXPECT_EQ(wipes(), 0);

  SeedLayer* panel = nullptr;
  for (const auto& child : layer->getChildren())
    if (auto* p = dynamic_cast<SeedLayer*>(child.get())) panel = p;
  ASSERT_NE(panel, nullptr);
  h.touch(h.centreOf(panel->getRootNode()->findByPath("Sprite_Win/Button_Close")));
  h.advance(0.5);
  ASSERT_FALSE(layer->isSeedPanelOpen());
  h.touch(h.centreOf(button("Button_Move")));
  EXPECT_EQ(wipes(), 1);
  h.touch(h.centreOf(button("house")));
  EXPECT_EQ(wipes(), 1) << "one wipe at a time";
}

// The wipe shows wipe01 at once and one picture further every 0.05 s; after the seventh delay the
// target scene replaces the field without a transition.
TEST_F(FieldButtonsTest, TheClosingWipeEndsInTheTargetScene) {
  MainLayer* layer = enterField();
  engine::RefPtr<engine::Scene> target(engine::Scene::create());
  layer->runClosingWipe([&target] { return target.get(); }, "test scene");
  EXPECT_FALSE(layer->getButtonsEnabled());
  ASSERT_EQ(wipes(), 1);
  h.advance(0.3);
  EXPECT_EQ(h.scene(), static_cast<engine::Scene*>(field()->getParent()));
  EXPECT_EQ(wipes(), 1);
  h.advance(0.1);
  EXPECT_EQ(h.scene(), target.get());
  EXPECT_FALSE(engine::Director::instance().isInTransition());
}

// A target that cannot be created must not leave the field locked under a full wipe.
TEST_F(FieldButtonsTest, ATargetSceneThatCannotBeCreatedGivesTheFieldBack) {
  MainLayer* layer = enterField();
  engine::Scene* fieldScene = h.scene();
  layer->runClosingWipe([] { return nullptr; }, "test scene");
  ASSERT_EQ(wipes(), 1);
  h.advance(0.5);
  EXPECT_EQ(h.scene(), fieldScene);
  EXPECT_EQ(wipes(), 0);
  EXPECT_TRUE(layer->getButtonsEnabled());
  const int before = se(AudioManager::SE_01);
  h.touch(h.centreOf(button("Button_Seed")));
  EXPECT_EQ(se(AudioManager::SE_01), before + 1) << "the buttons work again";
}

TEST_F(FieldButtonsTest, APanelThatCannotBeCreatedLeavesTheButtonsUsable) {
  MainLayer* layer = enterField();
  layer->openPanel(nullptr, "test panel");
  EXPECT_TRUE(layer->getButtonsEnabled());

  engine::Layer* panel = engine::Layer::create();
  layer->openPanel(panel, "test panel");
  EXPECT_FALSE(layer->getButtonsEnabled()) << "held until the panel reports its close";
  EXPECT_EQ(panel->getParent(), layer);
  EXPECT_EQ(panel->getPosition(), engine::Director::instance().getVisibleOrigin());
  layer->powerupLayerClose();
  EXPECT_TRUE(layer->getButtonsEnabled());
}

TEST_F(FieldButtonsTest, ClosingTheUpgradePanelAtStepElevenShowsTheNextGuide) {
  MainLayer* layer = enterField();
  GameData* data = GameData::getInstance();
  auto guides = [layer] {
    int n = 0;
    for (const auto& child : layer->getChildren()) n += dynamic_cast<NaviLayer*>(child.get()) != nullptr;
    return n;
  };
  data->setTutoStep(10);
  layer->powerupLayerClose();
  EXPECT_EQ(guides(), 0);
  EXPECT_EQ(data->getTutoStep(), 10);
  data->setTutoStep(11);
  layer->powerupLayerClose();
  EXPECT_EQ(guides(), 1);
  EXPECT_EQ(data->getTutoStep(), 12);
  EXPECT_TRUE(layer->getButtonsEnabled());
}

// After the tutorial the navi button steps the scene's multiplier 1, 2, 3, 0 and shows it; every
// click, also during the tutorial, captures the screen.
TEST_F(FieldButtonsTest, TheNaviButtonCapturesTheScreenAndStepsTheMultiplier) {
  MainLayer* layer = enterField();
  auto* scene = dynamic_cast<GameScene*>(h.scene());
  ASSERT_NE(scene, nullptr);
  auto* text = dynamic_cast<engine::Label*>(layer->getMainNode()->findByPath("Text_Navi"));
  ASSERT_NE(text, nullptr);
  const struct {
    int multi;
    const char* shown;
  } clicks[] = {{1, "x2.0"}, {2, "x1.0"}, {3, "x3.0"}, {0, "x1.0"}};
  for (const auto& c : clicks) {
    h.touch(h.centreOf(button("Button_Navi")));
    EXPECT_EQ(scene->getDebugMulti(), c.multi);
    EXPECT_EQ(text->getString(), c.shown);
  }
  EXPECT_EQ(se(AudioManager::SE_01), 4);

  GameData::getInstance()->setTutoStep(5);
  h.touch(h.centreOf(button("Button_Navi")));
  EXPECT_EQ(scene->getDebugMulti(), 0);
  EXPECT_EQ(se(AudioManager::SE_01), 4);

  // Five captures wait for the next drawn frame; a frame serves them all into "screenshot.png".
  engine::ScreenCapture& capture = engine::ScreenCapture::instance();
  EXPECT_EQ(capture.queued(), 5u);
  capture.frameDrawn([](int& width, int& height, std::vector<std::uint8_t>& rgba) {
    width = height = 2;
    rgba.assign(16, 255);
    return true;
  });
  capture.waitForWriters();
  h.tick();
  EXPECT_TRUE(std::filesystem::exists(h.writableDir() / "screenshot.png"));
}

}  // namespace
