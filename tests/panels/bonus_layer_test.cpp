// The bonus panel: its two choices, each with the same sound before the report and the panel gone
// after it, also without a delegate; and the modal cover.
#include <gtest/gtest.h>

#include <string>

#include "audio/AudioManager.h"
#include "engine/button.h"
#include "panels/BonusLayer.h"
#include "panels/panel_fixture.h"

namespace {

// Opens the bonus panel, presses its buttons and checks the order of events: sound first, then the
// report, then the removal. That order cannot be read once the panel has gone, so the delegate
// notes at the moment of the report whether the panel still had a parent and which sound was
// played last. The same presses are repeated with a null delegate, and touches beside the buttons
// must neither reach the screen below nor close the panel.
struct RecordingBonusDelegate : BonusLayerDelegate {
  void bonusLayerMovie() override { record("movie"); }
  void bonusLayerSkip() override { record("skip"); }
  void record(const std::string& choice) {
    // Reports are appended, so a choice reported twice would read "moviemovie" and fail the
    // comparison.
    choices += choice;
    if (panel) stillOnScreen = panel->getParent() != nullptr;
    // The emptiness check has to come first, because back() on an empty list is undefined.
    if (sound) soundBeforeReport = !sound->plays().empty() &&
                                   sound->plays().back().path == AudioManager::getSePath(AudioManager::SE_02);
  }
  std::string choices;
  BonusLayer* panel = nullptr;
  engine::RecordingAudioEngine* sound = nullptr;
  bool stillOnScreen = false, soundBeforeReport = false;
};

class BonusLayerTest : public PanelTest {
 protected:
  // After addChild the scene keeps the panel alive, and the returned pointer holds no reference. A
  // test that looks at the panel after it closes must hold one of its own.
  BonusLayer* open(BonusLayerDelegate* delegate) {
    BonusLayer* panel = BonusLayer::create();
    EXPECT_NE(panel, nullptr);
    EXPECT_NE(panel->getPanelNode(), nullptr);
    panel->setDelegate(delegate);
    h.scene()->addChild(panel);
    h.advance(0.5);  // the window has popped up
    return panel;
  }
  void press(BonusLayer* panel, const std::string& button) {
    engine::Node* b = panel->getPanelNode()->findByPath("Sprite_Win/" + button);
    // A failed assertion here returns from press only; the calling test goes on.
    ASSERT_NE(dynamic_cast<engine::Button*>(b), nullptr) << button;
    h.touch(h.centreOf(b));
  }
};

TEST_F(BonusLayerTest, EachChoicePlaysTheSameSoundReportsAndRemovesThePanel) {
  struct Case {
    const char* button;
    const char* report;
  };
  for (const Case& c : {Case{"Button_Movie", "movie"}, Case{"Button_Skip", "skip"}}) {
    SCOPED_TRACE(c.button);
    // A new delegate for each choice keeps the flags of the first from satisfying the checks of
    // the second.
    RecordingBonusDelegate delegate;
    engine::RefPtr<BonusLayer> panel(open(&delegate));  // held, to look at it once it has gone
    delegate.panel = panel.get();
    delegate.sound = sound.get();
    press(panel.get(), c.button);
    EXPECT_EQ(delegate.choices, c.report);
    EXPECT_TRUE(delegate.stillOnScreen);
    EXPECT_TRUE(delegate.soundBeforeReport);
    EXPECT_EQ(panel->getParent(), nullptr);
  }
}

TEST_F(BonusLayerTest, WithoutADelegateTheButtonsStillClose) {
  for (const char* button : {"Button_Movie", "Button_Skip"}) {
    engine::RefPtr<BonusLayer> panel(open(nullptr));
    press(panel.get(), button);
    EXPECT_EQ(panel->getParent(), nullptr) << button;
  }
}

TEST_F(BonusLayerTest, ModalWhileOpenAndTheWindowSitsInTheMiddle) {
  BonusLayer* panel = open(nullptr);
  engine::Node* win = panel->getPanelNode()->getChildByName("Sprite_Win");
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->getPosition(), engine::Vec2(visible().width / 2, visible().height / 2));
  EXPECT_FLOAT_EQ(win->getScale(), 1.0f);
  // One touch lands on the window and the other near a corner, outside it.
  h.touch(engine::Vec2(visible().width / 2, visible().height / 2));
  h.touch(engine::Vec2(10, 10));
  EXPECT_EQ(screenHeard(), 0);
  EXPECT_NE(panel->getParent(), nullptr);
}

}  // namespace
