// The drawn overlays on game time: message boxes, toasts, the choice box, the progress wheel, the
// interstitial and the reward video, and which touches they take from the game.
#include <gtest/gtest.h>

#include <optional>

#include "drawn_overlays.h"
#include "engine/director.h"
#include "engine/renderer.h"

namespace {

using engine::TouchPhase;

class OverlaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Director::instance().reset();
    // Draw once so the overlays know the visible area.
    overlays_.draw(renderer_, visible_);
  }
  void TearDown() override { engine::Director::instance().reset(); }

  // Advances game time in 1/30 s frames and runs the main thread's queue like a tick.
  void advance(float seconds) {
    for (int i = 0; i < int(seconds * 30 + 0.5f); ++i) {
      overlays_.update(1.0f / 30);
      engine::Director::instance().getTaskQueue().runPending();
    }
  }
  // A press and release at p; true when the overlay took both.
  bool click(engine::Vec2 p) {
    const bool began = overlays_.touch(TouchPhase::Began, p);
    const bool ended = overlays_.touch(TouchPhase::Ended, p);
    EXPECT_EQ(began, ended);
    return began;
  }
  engine::Vec2 centre(engine::Rect r) { return {r.midX(), r.midY()}; }

  engine::Size visible_{640, 960};
  engine::NullRenderer renderer_;
  host::DrawnOverlays overlays_{""};
};

TEST_F(OverlaysTest, NothingShownTakesNoTouch) {
  EXPECT_FALSE(click({320, 480}));
  EXPECT_FALSE(overlays_.touch(TouchPhase::Moved, {320, 480}));
}

TEST_F(OverlaysTest, MessageBoxIsRecordedAndGoesAwayByItself) {
  overlays_.showMessageBox("T", "body");
  EXPECT_TRUE(overlays_.messageShown());
  advance(host::DrawnOverlays::kMessageSeconds - 0.5f);
  EXPECT_TRUE(overlays_.messageShown());
  advance(1);
  EXPECT_FALSE(overlays_.messageShown());
  const auto shown = overlays_.takeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "T");
  EXPECT_EQ(shown[0].text, "body");
  EXPECT_TRUE(overlays_.takeShownMessages().empty());
}

TEST_F(OverlaysTest, MessageBoxClosesOnAClickAndLetsOtherTouchesThrough) {
  overlays_.showMessageBox("first", "1");
  overlays_.showMessageBox("second", "2");
  const engine::Rect box = overlays_.messageBox();
  EXPECT_FALSE(click({box.minX() - 10, box.minY() - 10}));  // outside: the game's touch
  EXPECT_TRUE(overlays_.messageShown());
  EXPECT_TRUE(click(centre(box)));  // on the box: closes the first, the second shows
  EXPECT_TRUE(overlays_.messageShown());
  EXPECT_TRUE(click(centre(box)));
  EXPECT_FALSE(overlays_.messageShown());
  EXPECT_EQ(overlays_.takeShownMessages().size(), 2u);
}

// A toast stands low on the screen, lets every touch through (on it too) and goes by itself; a
// second one waits its turn.
TEST_F(OverlaysTest, ToastTakesNoTouchAndGoesByItself) {
  overlays_.showToast("saved");
  overlays_.showToast("again");
  ASSERT_TRUE(overlays_.toastShown());
  const engine::Rect box = overlays_.toastBox();
  EXPECT_GT(box.size.width, 0);
  EXPECT_LT(box.maxY(), visible_.height * 0.25f) << "clear of the middle, where panels keep their fields";
  EXPECT_FALSE(click(centre(box)));
  EXPECT_FALSE(click({320, 480}));
  advance(host::DrawnOverlays::kToastSeconds - 0.5f);
  EXPECT_TRUE(overlays_.toastShown());
  advance(1);
  EXPECT_TRUE(overlays_.toastShown()) << "the second one";
  advance(host::DrawnOverlays::kToastSeconds);
  EXPECT_FALSE(overlays_.toastShown());
  EXPECT_FALSE(overlays_.messageShown());
  const auto shown = overlays_.takeShownMessages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].toast);
  EXPECT_EQ(shown[0].title, "");
  EXPECT_EQ(shown[0].text, "saved");
  EXPECT_EQ(shown[1].text, "again");
}

TEST_F(OverlaysTest, RewardVideoOutcome) {
  struct Case {
    const char* what;
    float watchFor;       // seconds before the close click (negative: no click)
    bool expected;
  };
  for (const Case& c : {Case{"runs to the end", -1, true}, Case{"closed early", 2, false},
                        Case{"closed at once", 0, false}}) {
    SCOPED_TRACE(c.what);
    std::optional<bool> result;
    int calls = 0;
    overlays_.showRewardVideo([&](bool completed) {
      result = completed;
      ++calls;
    });
    EXPECT_TRUE(overlays_.rewardShown());
    EXPECT_FALSE(result);  // never inside the request
    if (c.watchFor >= 0) {
      advance(c.watchFor);
      EXPECT_TRUE(click(centre(overlays_.closeButton())));
      EXPECT_FALSE(result);  // delivered on the main thread's next run
      engine::Director::instance().getTaskQueue().runPending();
    } else {
      advance(host::DrawnOverlays::kRewardSeconds + 0.2f);
    }
    EXPECT_FALSE(overlays_.rewardShown());
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, c.expected);
    advance(6);
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(OverlaysTest, RewardVideoTakesEveryTouchAndOnlyTheCloseButtonCloses) {
  std::optional<bool> result;
  overlays_.showRewardVideo([&](bool completed) { result = completed; });
  EXPECT_TRUE(click({320, 480}));
  EXPECT_TRUE(overlays_.rewardShown());
  // Pressed on the button but released elsewhere: not a click.
  EXPECT_TRUE(overlays_.touch(TouchPhase::Began, centre(overlays_.closeButton())));
  EXPECT_TRUE(overlays_.touch(TouchPhase::Moved, {320, 480}));
  EXPECT_TRUE(overlays_.touch(TouchPhase::Ended, {320, 480}));
  EXPECT_TRUE(overlays_.rewardShown());
  // A second request while one plays is answered as not watched.
  std::optional<bool> second;
  overlays_.showRewardVideo([&](bool completed) { second = completed; });
  engine::Director::instance().getTaskQueue().runPending();
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  EXPECT_FALSE(result);
}

TEST_F(OverlaysTest, InterstitialClosesByButtonOrTime) {
  overlays_.showInterstitial();
  EXPECT_TRUE(click({100, 100}));
  EXPECT_TRUE(overlays_.interstitialShown());
  EXPECT_TRUE(click(centre(overlays_.closeButton())));
  EXPECT_FALSE(overlays_.interstitialShown());
  overlays_.showInterstitial();
  advance(host::DrawnOverlays::kInterstitialSeconds + 0.1f);
  EXPECT_FALSE(overlays_.interstitialShown());
  EXPECT_FALSE(click({100, 100}));
}

TEST_F(OverlaysTest, ProgressWheelBlocksTouchesWhileShown) {
  overlays_.showProgress(true);
  EXPECT_TRUE(click({320, 480}));
  const int before = renderer_.rects;
  overlays_.draw(renderer_, visible_);
  EXPECT_EQ(renderer_.rects - before, 13);  // the dimming and twelve spokes
  overlays_.showProgress(false);
  EXPECT_FALSE(click({320, 480}));
}

TEST_F(OverlaysTest, ChoiceBoxTakesEveryTouchUntilAButtonAnswersIt) {
  struct Case {
    const char* what;
    bool accept;  // the button pressed and released
  };
  for (const Case& c : {Case{"accept", true}, Case{"decline", false}}) {
    std::optional<bool> answer;
    overlays_.showChoiceBox("Q", "sure?", "yes", "no", [&](bool accepted) { answer = accepted; });
    EXPECT_TRUE(overlays_.choiceShown()) << c.what;
    EXPECT_TRUE(click({20, 20})) << c.what;  // outside the box: taken, nothing answered
    advance(10);                             // no timeout
    EXPECT_TRUE(overlays_.choiceShown()) << c.what;
    // A press on one button released on the other answers nothing.
    EXPECT_TRUE(overlays_.touch(TouchPhase::Began, centre(overlays_.choiceButton(!c.accept))));
    EXPECT_TRUE(overlays_.touch(TouchPhase::Ended, centre(overlays_.choiceButton(c.accept))));
    advance(0.1f);
    EXPECT_FALSE(answer.has_value()) << c.what;
    EXPECT_TRUE(click(centre(overlays_.choiceButton(c.accept)))) << c.what;
    EXPECT_FALSE(answer.has_value()) << c.what;  // reported on the main thread, at the next frame
    advance(0.1f);
    EXPECT_EQ(answer, std::optional<bool>(c.accept)) << c.what;
    EXPECT_FALSE(overlays_.choiceShown()) << c.what;
    EXPECT_FALSE(click({20, 20})) << c.what;
  }
  EXPECT_EQ(overlays_.takeShownMessages().size(), 2u);
}

TEST_F(OverlaysTest, TouchThatBeganOnTheGameStaysWithTheGame) {
  EXPECT_FALSE(overlays_.touch(TouchPhase::Began, {320, 480}));
  overlays_.showInterstitial();
  EXPECT_FALSE(overlays_.touch(TouchPhase::Moved, {320, 480}));
  EXPECT_FALSE(overlays_.touch(TouchPhase::Ended, {320, 480}));
}

}  // namespace
