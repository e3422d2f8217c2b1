/*
 * Runs timed actions on a node and checks its position, scale, skew, opacity, colour and
 * running-action count after a known number of frames. The fixture builds a fresh harness, scene
 * and node for each test, so no action carries over. Time moves when a test calls tick with a
 * frame count or advance with seconds, at 30 frames per second, so the expected values are
 * durations turned into frames. The later tests change the scene or the action list while actions
 * are under way.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/actions.h"
#include "engine/director.h"
#include "support/harness.h"

using namespace engine;
using velmora::testing::EngineHarness;

namespace {

class Actions : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = std::make_unique<EngineHarness>();
    h_->runScene(Scene::create());
    node_ = Node::create();
    h_->scene()->addChild(node_);
  }
  // Frame index (1-based, counted from now) on which `fired` first becomes true.
  int framesUntil(const bool& fired, int limit = 400) {
    // The tick comes before the check, so a flag set during the first frame gives 1. If the limit
    // runs out the result is -1, which matches no expected frame; the default 400 frames are about
    // 13 seconds.
    for (int i = 1; i <= limit; ++i) {
      h_->tick();
      if (fired) return i;
    }
    return -1;
  }
  std::unique_ptr<EngineHarness> h_;
  // A plain pointer that relies on the scene graph to keep the node. Tests that take the node out
  // of its parent hold a RefPtr to it first.
  Node* node_ = nullptr;
};

TEST_F(Actions, SequenceOfMoveDelayCallFiresOnTheRightFrame) {
  bool fired = false;
  Vec2 atCall;
  // The move takes frames 1 to 30 and the delay 31 to 45. The call takes no time, so it must fire
  // within frame 45, not one later.
  node_->runAction(Sequence::create(MoveBy::create(1.0f, {30, 0}), DelayTime::create(0.5f),
                                    CallFunc::create([&] { fired = true; atCall = node_->getPosition(); })));
  EXPECT_EQ(framesUntil(fired), 45);  // 1.5 s at 30 frames per second
  EXPECT_FLOAT_EQ(atCall.x, 30);
  EXPECT_EQ(node_->getNumberOfRunningActions(), 0u);
}

TEST_F(Actions, MoveIsInterpolatedByFrameTime) {
  node_->runAction(MoveTo::create(1.0f, {300, 0}));
  h_->tick(15);
  EXPECT_NEAR(node_->getPositionX(), 150, 0.01);
  h_->tick(15);
  EXPECT_FLOAT_EQ(node_->getPositionX(), 300);
}

// A node placed elsewhere while it bobs keeps bobbing at its new place, and two moves at once add
// up (the tutorial's pointer is moved on while its bob runs).
TEST_F(Actions, MovesStackWithPositionsSetMeanwhileAndWithEachOther) {
  node_->setPosition(0, 0);
  node_->runAction(RepeatForever::create(Sequence::create(MoveBy::create(1.0f, {0, 10}), MoveBy::create(1.0f, {0, -10}))));
  h_->tick(15);
  EXPECT_NEAR(node_->getPositionY(), 5, 0.01);
  // The bob stands 5 above its base here, so placing the node at 80 makes 75 the new base: 15 more
  // frames reach the top at 85, and the 30 frames down end at 75.
  node_->setPosition(500, 80);
  h_->tick(15);
  EXPECT_NEAR(node_->getPositionX(), 500, 0.01);
  EXPECT_NEAR(node_->getPositionY(), 85, 0.01);
  h_->tick(30);
  EXPECT_NEAR(node_->getPositionY(), 75, 0.01) << "the bob goes on around the new place";

  Node* other = Node::create();
  h_->scene()->addChild(other);
  other->runAction(MoveBy::create(1.0f, {100, 0}));
  other->runAction(MoveBy::create(1.0f, {0, 40}));
  h_->tick(30);
  // Each move must add its own step to the current position. Writing start plus progress instead
  // would let one move wipe out the other's axis.
  EXPECT_FLOAT_EQ(other->getPositionX(), 100);
  EXPECT_FLOAT_EQ(other->getPositionY(), 40);
}

TEST_F(Actions, RepeatRunsItsActionTimesAndEnds) {
  int calls = 0;
  // One round is 0.2 s, or 6 frames, with the call on its last frame, so three rounds end on frame
  // 18. The 30 ticks that follow would show a fourth round.
  node_->runAction(Repeat::create(Sequence::create(DelayTime::create(0.2f), CallFunc::create([&] { ++calls; })), 3));
  h_->tick(6);
  EXPECT_EQ(calls, 1);
  h_->tick(12);
  EXPECT_EQ(calls, 3);
  h_->tick(30);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(node_->getNumberOfRunningActions(), 0u);
}

TEST_F(Actions, RepeatForeverKeepsGoingWithRelativeActions) {
  int calls = 0;
  node_->runAction(RepeatForever::create(
      Sequence::create(MoveBy::create(0.5f, {10, 0}), CallFunc::create([&] { ++calls; }))));
  // Ten rounds of 0.5 s fit in 5 s, each adding 10 to x. MoveBy has to start from the current
  // position in each round, or x would fall back to 0 instead of reaching 100.
  h_->advance(5.0);
  EXPECT_EQ(calls, 10);
  EXPECT_NEAR(node_->getPositionX(), 100, 0.01);
  EXPECT_EQ(node_->getNumberOfRunningActions(), 1u);
}

TEST_F(Actions, ScalePulseReturnsToStartEachCycle) {
  // ScaleTo has an absolute goal, so each round must read its start value anew: up from 1.0, then
  // down from 1.2. The extra half second stops at the peak of the second cycle.
  node_->runAction(RepeatForever::create(Sequence::create(ScaleTo::create(0.5f, 1.2f), ScaleTo::create(0.5f, 1.0f))));
  h_->advance(1.0);
  EXPECT_NEAR(node_->getScale(), 1.0f, 1e-4);
  h_->advance(0.5);
  EXPECT_NEAR(node_->getScale(), 1.2f, 1e-4);
}

TEST_F(Actions, SpawnLastsAsLongAsItsLongestPart) {
  bool done = false;
  node_->runAction(Sequence::create(
      Spawn::create(MoveBy::create(1.5f, {0, 70}), ScaleBy::create(1.5f, 1.3f), FadeOut::create(1.5f)),
      CallFunc::create([&] { done = true; })));
  EXPECT_EQ(framesUntil(done), 45);
  EXPECT_FLOAT_EQ(node_->getPositionY(), 70);
  EXPECT_FLOAT_EQ(node_->getScale(), 1.3f);
  EXPECT_EQ(node_->getOpacity(), 0);
}

TEST_F(Actions, RemoveSelfRemovesTheTargetAndStopsTheRest) {
  bool after = false;
  // Keeps the node alive after RemoveSelf takes it out of the scene, since the checks below still
  // read it. The delay ends on frame 3, so 5 ticks go past the removal and would reveal a late
  // callback.
  RefPtr<Node> keep = node_;
  node_->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(),
                                    CallFunc::create([&] { after = true; })));
  h_->tick(5);
  EXPECT_EQ(node_->getParent(), nullptr);
  EXPECT_FALSE(after);
  EXPECT_EQ(node_->getNumberOfRunningActions(), 0u);
}

TEST_F(Actions, EasedMoveFollowsTheCurve) {
  node_->runAction(EaseIn::create(MoveTo::create(1.0f, {100, 0}), 2.0f));
  h_->tick(15);
  // Rate 2 squares the progress: halfway is 0.5 * 0.5 = 0.25, and a quarter of 100 is 25.
  EXPECT_NEAR(node_->getPositionX(), 25, 0.01);
  h_->tick(15);
  EXPECT_FLOAT_EQ(node_->getPositionX(), 100);
}

TEST_F(Actions, SkewByAndFadeTo) {
  node_->runAction(SkewBy::create(0.5f, 10, -20));
  node_->runAction(FadeTo::create(0.5f, 127));
  h_->advance(0.5);
  EXPECT_FLOAT_EQ(node_->getSkewX(), 10);
  EXPECT_FLOAT_EQ(node_->getSkewY(), -20);
  EXPECT_EQ(node_->getOpacity(), 127);
}

// An easing that overshoots takes opacity and colour below 0 and above 255; they stay in range.
TEST_F(Actions, OvershootingFadeAndTintStayInRange) {
  node_->setOpacity(0);
  node_->setColor({250, 0, 0});
  node_->runAction(EaseBackIn::create(FadeTo::create(1.0f, 255)));
  node_->runAction(EaseBackInOut::create(TintTo::create(1.0f, {0, 250, 0})));
  // At 0.2 the back-in curve gives about -0.046, so opacity would be about -12. The tint's curve
  // gives about -0.093, which puts red near 273 and green near -23 before limiting.
  h_->advance(0.2);  // back in: just below its start
  EXPECT_EQ(node_->getOpacity(), 0);
  EXPECT_EQ(node_->getColor().r, 255);
  EXPECT_EQ(node_->getColor().g, 0);
  // At 0.8 in total the tint's curve is about 1.093, the mirror of its value at 0.2, so red falls
  // to about -23 and green rises to about 273.
  h_->advance(0.6);  // back in and out: just past its end
  EXPECT_EQ(node_->getColor().r, 0);
  EXPECT_EQ(node_->getColor().g, 255);
}

TEST_F(Actions, TagsStopOneOrAll) {
  Action* a = node_->runAction(MoveBy::create(1, {10, 0}));
  a->setTag(7);
  node_->runAction(ScaleTo::create(1, 2));
  EXPECT_EQ(node_->getActionByTag(7), a);
  node_->stopActionByTag(7);
  EXPECT_EQ(node_->getActionByTag(7), nullptr);
  EXPECT_EQ(node_->getNumberOfRunningActions(), 1u);
  node_->stopAllActions();
  EXPECT_EQ(node_->getNumberOfRunningActions(), 0u);
  // Runs for the full length of the stopped actions. Both were stopped before the first tick, so
  // the scale must still be its starting 1.
  h_->tick(30);
  EXPECT_FLOAT_EQ(node_->getScale(), 1);
}

TEST_F(Actions, ActionsPauseWhileTheNodeIsOffTheScene) {
  RefPtr<Node> keep = node_;
  node_->runAction(MoveBy::create(1, {30, 0}));
  h_->tick(15);
  // Passing false keeps the node's actions instead of dropping them. The move stands at 15 after
  // half its second, holds there for 30 ticks off the scene, and covers the other 15 once the node
  // is added again.
  node_->removeFromParentAndCleanup(false);
  h_->tick(30);
  EXPECT_NEAR(node_->getPositionX(), 15, 0.01);
  h_->scene()->addChild(node_);
  h_->tick(15);
  EXPECT_FLOAT_EQ(node_->getPositionX(), 30);
}

TEST_F(Actions, CallbackStartingAnActionOnAnotherNodeIsSafe) {
  Node* other = Node::create();
  h_->scene()->addChild(other);
  // The callback runs while actions are being stepped, so it adds to the action list in the middle
  // of that pass, both for another node and for the node whose sequence is running. Each new move
  // needs 3 frames, well within the second that follows.
  node_->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] {
    other->runAction(MoveBy::create(0.1f, {5, 0}));
    node_->runAction(MoveBy::create(0.1f, {0, 5}));
  })));
  h_->advance(1);
  EXPECT_FLOAT_EQ(other->getPositionX(), 5);
  EXPECT_FLOAT_EQ(node_->getPositionY(), 5);
}

}  // namespace
