/*
 * Drives the scheduler through whole director frames and checks when callbacks fire and what
 * elapsed time they receive. Callbacks belong to a node and run only while that node is on the
 * running scene. Taking it off without clean-up merely pauses them, whereas clean-up removes them
 * for good.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/director.h"
#include "support/harness.h"

using namespace engine;
using velmora::testing::EngineHarness;

namespace {

class Counter : public Node {
 public:
  static Counter* create() { return engine::create<Counter>(); }
  void update(float dt) override { total += dt; ++frames; }
  double total = 0;
  int frames = 0;
};

TEST(Scheduler, HalfSecondIntervalWithThirtiethFrames) {
  EngineHarness h;
  h.runScene(Scene::create());
  std::vector<std::pair<std::uint64_t, float>> calls;
  const std::uint64_t start = Director::instance().getFrameCount();
  h.scene()->schedule([&](float dt) { calls.push_back({Director::instance().getFrameCount() - start, dt}); }, 0.5f,
                      "periodic");
  // Fifteen frames of 1/30 make one interval, so calls fall on frames 15, 30 and 45.
  h.tick(46);
  ASSERT_EQ(calls.size(), 3u);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].first, 15 * (i + 1)) << "call " << i;
    EXPECT_NEAR(calls[i].second, 0.5f, 1e-4) << "the callback gets the time since its previous call";
  }
}

TEST(Scheduler, ElapsedCountsFromThePreviousCallWhenFramesAreUneven) {
  EngineHarness h;
  h.runScene(Scene::create());
  std::vector<float> got;
  h.scene()->schedule([&](float dt) { got.push_back(dt); }, 0.5f, "k");
  // The first call comes at 0.3 + 0.3 = 0.6 and the next at 0.1 + 0.45 = 0.55. The 0.1 overshoot
  // of the first is not added to the second's elapsed time.
  for (float dt : {0.3f, 0.3f, 0.1f, 0.45f}) Director::instance().tick(dt);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[0], 0.6f, 1e-5);
  EXPECT_NEAR(got[1], 0.55f, 1e-5);
}

TEST(Scheduler, UpdateRunsEveryFrameOnlyWhileRunning) {
  EngineHarness h;
  h.runScene(Scene::create());
  RefPtr<Counter> c = Counter::create();
  c->scheduleUpdate();
  h.tick(3);
  EXPECT_EQ(c->frames, 0) << "not on the scene yet";
  h.scene()->addChild(c.get());
  h.tick(3);
  EXPECT_EQ(c->frames, 3);
  c->removeFromParentAndCleanup(false);
  h.tick(3);
  EXPECT_EQ(c->frames, 3) << "paused off the scene";
  h.scene()->addChild(c.get());
  h.tick(1);
  EXPECT_EQ(c->frames, 4);
  c->removeFromParentAndCleanup(true);
  h.scene()->addChild(c.get());
  h.tick(2);
  EXPECT_EQ(c->frames, 4) << "clean-up unschedules for good";
}

TEST(Scheduler, CallbackMayUnscheduleItselfAndScheduleOthers) {
  EngineHarness h;
  h.runScene(Scene::create());
  int first = 0, second = 0;
  Node* n = h.scene();
  n->schedule([&](float) {
    ++first;
    n->unschedule("first");
    // An interval of 0 means every frame. Scheduled during frame 1, this callback first runs in
    // frame 2, giving three calls in four frames.
    n->schedule([&](float) { ++second; }, 0, "second");
  }, 0, "first");
  h.tick(4);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 3);
}

TEST(Scheduler, ScheduleOnceFiresOnceAfterItsDelay) {
  EngineHarness h;
  h.runScene(Scene::create());
  int calls = 0;
  h.scene()->scheduleOnce([&](float) { ++calls; }, 3.0f, "once");
  h.advance(2.9);
  EXPECT_EQ(calls, 0);
  // Brings the total to 3.1 s, just past the delay.
  h.advance(0.2);
  EXPECT_EQ(calls, 1);
  h.advance(5);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(h.scene()->isScheduled("once"));
}

}  // namespace
