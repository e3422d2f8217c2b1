// The settings panel: the four volume steps of each row, their pictures, the stored volumes, the
// modal cover and the close report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "engine/button.h"
#include "engine/preferences.h"
#include "engine/scene.h"
#include "panels/panel_fixture.h"
#include "ui/settings/SettingLayer.h"

namespace {

struct RecordingSettingDelegate : SettingLayerDelegate {
  void settingLayerClose() override {
    ++closes;
    if (panel) stillOnScreen = panel->getParent() != nullptr;
  }
  int closes = 0;
  SettingLayer* panel = nullptr;
  bool stillOnScreen = false;
};

const char* const kRows[2] = {"Bgm", "Se"};

// A screen layer that reports its own destruction.
struct WatchedLayer : engine::Layer {
  static WatchedLayer* create(bool* gone) {
    auto* layer = engine::create<WatchedLayer>();
    layer->gone = gone;
    return layer;
  }
  ~WatchedLayer() override { *gone = true; }
  bool* gone = nullptr;
};

class SettingLayerTest : public PanelTest {
 protected:
  SettingLayer* open(SettingLayerDelegate* delegate = nullptr) {
    SettingLayer* panel = SettingLayer::create();
    EXPECT_NE(panel, nullptr);
    EXPECT_NE(panel->getPanelNode(), nullptr);
    panel->setDelegate(delegate);
    h.scene()->addChild(panel);
    h.tick();
    return panel;
  }

  static engine::Button* button(SettingLayer* panel, const std::string& name) {
    auto* b = panel->getPanelNode()->find<engine::Button>("Sprite_Win/" + name);
    EXPECT_NE(b, nullptr) << name;
    return b;
  }

  static bool shows(engine::Button* b, const std::string& picture) {
    engine::SpriteFrame* expected = engine::resolvePicture(picture, engine::PictureSource::File);
    engine::SpriteFrame* shown = b ? b->getNormalPicture() : nullptr;
    return expected && shown && shown->getTexture() == expected->getTexture() &&
           shown->getRect().origin == expected->getRect().origin && shown->getRect().size == expected->getRect().size;
  }

  // Which of the row's four buttons show their "on" picture, as a string such as "0010"; a button
  // showing neither of its pictures gives '?'.
  static std::string rowPictures(SettingLayer* panel, const std::string& row) {
    std::string result;
    for (int k = 0; k < 4; ++k) {
      engine::Button* b = button(panel, "Button_" + row + "_" + std::to_string(k));
      const std::string stem = "csb2/menu/sound0" + std::to_string(k) + "_btn_";
      result += shows(b, stem + "on.png") ? '1' : shows(b, stem + "off.png") ? '0' : '?';
    }
    return result;
  }

  void touchButton(SettingLayer* panel, const std::string& name) { h.touch(h.centreOf(button(panel, name))); }
};

TEST_F(SettingLayerTest, StepPicturePathsFollowTheLayoutDirectory) {
  EXPECT_EQ(SettingLayer::stepPicturePath(0, 0.0f), "csb2/menu/sound00_btn_on.png");
  EXPECT_EQ(SettingLayer::stepPicturePath(1, 0.5f), "csb2/menu/sound01_btn_off.png");
  EXPECT_EQ(SettingLayer::stepPicturePath(3, 1.0f), "csb2/menu/sound03_btn_on.png");
  engine::Preferences::instance().setStringForKey("CSB_DIR", "csb3");
  EXPECT_EQ(SettingLayer::stepPicturePath(2, 0.5f), "csb3/menu/sound02_btn_on.png");
}

// Each step sets its volume, stores it and lights only its own button.
TEST_F(SettingLayerTest, EachStepSetsStoresAndShowsItsVolume) {
  struct Case {
    int step;
    float volume;
    const char* pictures;
  };
  const Case cases[] = {{0, 0.0f, "1000"}, {1, 0.2f, "0100"}, {2, 0.5f, "0010"}, {3, 1.0f, "0001"}};
  SettingLayer* panel = open();
  AudioManager* audio = AudioManager::getInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    touchButton(panel, "Button_Bgm_" + std::to_string(c.step));
    EXPECT_EQ(audio->getBgmVolume(), c.volume);
    EXPECT_EQ(engine::Preferences::instance().getFloatForKey("bgm_volume", -1), c.volume);
    EXPECT_EQ(rowPictures(panel, "Bgm"), c.pictures);

    touchButton(panel, "Button_Se_" + std::to_string(c.step));
    EXPECT_EQ(audio->getSeVolume(), c.volume);
    EXPECT_EQ(engine::Preferences::instance().getFloatForKey("se_volume", -1), c.volume);
    EXPECT_EQ(rowPictures(panel, "Se"), c.pictures);
  }
}

// A step chosen in the panel lights the same button in the next session: the stored value reads
// back as exactly the step's volume.
TEST_F(SettingLayerTest, ChosenStepsReadBackExactlyAfterReopeningTheStore) {
  SettingLayer* panel = open();
  touchButton(panel, "Button_Bgm_1");
  touchButton(panel, "Button_Se_2");
  auto& prefs = engine::Preferences::instance();
  const std::string file = prefs.filePath();
  prefs.close();
  prefs.open(file);
  EXPECT_EQ(prefs.getFloatForKey("bgm_volume", -1), SettingLayer::kStepVolumes[1]);
  EXPECT_EQ(prefs.getFloatForKey("se_volume", -1), SettingLayer::kStepVolumes[2]);
  AudioManager fresh;
  fresh.init();
  EXPECT_EQ(fresh.getBgmVolume(), 0.2f);
  EXPECT_EQ(fresh.getSeVolume(), 0.5f);
}

// A step redraws its own row only: the other row keeps the pictures it was drawn with, even when
// its volume has changed behind the panel's back.
TEST_F(SettingLayerTest, AStepRedrawsOnlyItsRow) {
  SettingLayer* panel = open();
  ASSERT_EQ(rowPictures(panel, "Bgm"), "0001");
  ASSERT_EQ(rowPictures(panel, "Se"), "0001");
  AudioManager::getInstance()->setSeVolume(0.2f);
  AudioManager::getInstance()->setBgmVolume(0.2f);

  touchButton(panel, "Button_Bgm_2");
  EXPECT_EQ(rowPictures(panel, "Bgm"), "0010");
  EXPECT_EQ(rowPictures(panel, "Se"), "0001");

  touchButton(panel, "Button_Se_0");
  EXPECT_EQ(rowPictures(panel, "Se"), "1000");
  EXPECT_EQ(rowPictures(panel, "Bgm"), "0010");
  EXPECT_EQ(AudioManager::getInstance()->getBgmVolume(), 0.5f);
}

// Entering draws both rows from the stored volumes, compared exactly with the four steps.
TEST_F(SettingLayerTest, EnteringDrawsBothRowsFromTheVolumes) {
  struct Case {
    float bgm, se;
    const char *bgmPictures, *sePictures;
  };
  const Case cases[] = {{0.5f, 0.0f, "0010", "1000"},
                        {1.0f, 0.2f, "0001", "0100"},
                        {0.3f, 0.7f, "0000", "0000"},   // not one of the steps: all off
                        {0.49f, 0.21f, "0000", "0000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bgm << " " << c.se);
    AudioManager::getInstance()->setBgmVolume(c.bgm);
    AudioManager::getInstance()->setSeVolume(c.se);
    SettingLayer* panel = open();
    EXPECT_EQ(rowPictures(panel, "Bgm"), c.bgmPictures);
    EXPECT_EQ(rowPictures(panel, "Se"), c.sePictures);
    panel->removeFromParent();
    h.tick();
  }
}

TEST_F(SettingLayerTest, StepsAndCloseSoundTheirEffects) {
  SettingLayer* panel = open();
  for (const char* row : kRows) {
    sound->clearPlays();
    touchButton(panel, std::string("Button_") + row + "_1");
    ASSERT_EQ(sound->plays().size(), 1u) << row;
    EXPECT_EQ(sound->plays()[0].path, "sounds/se/01.mp3");
  }
  sound->clearPlays();
  touchButton(panel, "Button_Close");
  ASSERT_EQ(sound->plays().size(), 1u);
  EXPECT_EQ(sound->plays()[0].path, "sounds/se/02.mp3");
}

// The effect of a step sounds at the volume in force before the step; a fresh panel plays at 1.0.
TEST_F(SettingLayerTest, EffectVolumeAppliesToLaterEffects) {
  SettingLayer* panel = open();
  touchButton(panel, "Button_Se_1");
  sound->clearPlays();
  touchButton(panel, "Button_Bgm_3");
  ASSERT_EQ(sound->plays().size(), 1u);
  EXPECT_EQ(sound->plays()[0].volume, 0.2f);
}

// The nine buttons lie inside the window, which lies on the screen, and no two of them overlap.
TEST_F(SettingLayerTest, ButtonsSitApartInsideTheWindow) {
  SettingLayer* panel = open();
  engine::Node* win = panel->getPanelNode()->getChildByName("Sprite_Win");
  ASSERT_NE(win, nullptr);
  const engine::Rect screenRect({0, 0}, visible());
  EXPECT_TRUE(screenRect.containsPoint(win->convertToWorldSpace({0, 0})));
  EXPECT_TRUE(screenRect.containsPoint(win->convertToWorldSpace({win->getContentSize().width, win->getContentSize().height})));
  std::vector<std::string> names{"Button_Close"};
  for (const char* row : kRows)
    for (int k = 0; k < 4; ++k) names.push_back(std::string("Button_") + row + "_" + std::to_string(k));
  std::vector<engine::Rect> boxes;
  for (const std::string& name : names) {
    engine::Button* b = button(panel, name);
    ASSERT_NE(b, nullptr);
    const engine::Rect r = b->getBoundingBox();
    EXPECT_TRUE(engine::Rect({0, 0}, win->getContentSize()).containsPoint({r.midX(), r.midY()})) << name;
    for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_FALSE(boxes[i].intersectsRect(r)) << names[i] << " " << name;
    boxes.push_back(r);
  }
}

TEST_F(SettingLayerTest, CoversTheScreenWithHalfTransparentBlack) {
  SettingLayer* panel = open();
  ASSERT_FALSE(panel->getChildren().empty());
  auto* cover = dynamic_cast<engine::ColorLayer*>(panel->getChildren().front().get());
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->getColor(), engine::Color3B::black());
  EXPECT_EQ(cover->getOpacity(), 127);
  EXPECT_EQ(cover->getContentSize(), visible());
  EXPECT_EQ(panel->getPanelNode()->getPosition(), engine::Vec2(visible().width / 2, visible().height / 2));
}

// The covered screen hears nothing while the panel is open: not on the window, not outside it, not
// on its own button under the window; after closing it hears again.
TEST_F(SettingLayerTest, SwallowsEveryTouchWhileOpen) {
  SettingLayer* panel = open();
  const engine::Vec2 points[] = {{5, 5}, {visible().width - 5, visible().height - 5}, h.centreOf(screenButton),
                                 {visible().width / 2, visible().height / 2 + 240}};
  for (engine::Vec2 p : points) {
    h.press(p);
    h.move(p + engine::Vec2(30, 0));
    h.release(p + engine::Vec2(30, 0));
    h.tick();
  }
  h.drag({20, 20}, {600, 900}, 0.5);
  EXPECT_EQ(screenHeard(), 0);
  EXPECT_EQ(AudioManager::getInstance()->getBgmVolume(), 1.0f);

  touchButton(panel, "Button_Close");
  h.tick();
  h.touch(h.centreOf(screenButton));
  EXPECT_EQ(screenButtonClicks, 1);
  h.touch(engine::Vec2(5, 5));
  EXPECT_EQ(beneathEnded, 1);
}

TEST_F(SettingLayerTest, CloseTellsTheDelegateThenRemovesThePanel) {
  RecordingSettingDelegate delegate;
  SettingLayer* panel = open(&delegate);
  delegate.panel = panel;
  EXPECT_EQ(panel->getDelegate(), &delegate);
  const std::size_t listeners = engine::Director::instance().getTouchDispatcher().listenerCount();
  touchButton(panel, "Button_Close");
  EXPECT_EQ(delegate.closes, 1);
  EXPECT_TRUE(delegate.stillOnScreen);
  EXPECT_EQ(h.find("SettingNode"), nullptr);
  // Its own listener and its ten buttons' are gone with it.
  EXPECT_EQ(engine::Director::instance().getTouchDispatcher().listenerCount(), listeners - 11);
}

TEST_F(SettingLayerTest, CloseWithoutDelegateOnlySoundsAndRemoves) {
  open();
  sound->clearPlays();
  h.touch("SettingNode/Sprite_Win/Button_Close");
  EXPECT_EQ(h.find("SettingNode"), nullptr);
  ASSERT_EQ(sound->plays().size(), 1u);
  EXPECT_EQ(sound->plays()[0].path, "sounds/se/02.mp3");
}

// The delegate may tear down the screen that opened the panel from inside its report.
TEST_F(SettingLayerTest, DelegateMayRemoveTheOpeningScreen) {
  struct Teardown : SettingLayerDelegate {
    engine::Node* host = nullptr;
    void settingLayerClose() override { host->removeFromParent(); }
  } delegate;
  bool hostGone = false;
  WatchedLayer* host = WatchedLayer::create(&hostGone);
  h.scene()->addChild(host);
  delegate.host = host;
  SettingLayer* panel = SettingLayer::create();
  panel->setDelegate(&delegate);
  host->addChild(panel);
  h.tick();
  h.touch("SettingNode/Sprite_Win/Button_Close");
  h.tick();
  EXPECT_EQ(h.find("SettingNode"), nullptr);
  EXPECT_TRUE(hostGone);
}

}  // namespace
