/*
 * Checks how the Director swaps scenes, with or without a fade, and how a View maps frame pixels
 * to design points. Logging scenes append their hook calls to one shared log, which the tests
 * compare with the expected order after driving frames by hand with tick(). A scene change or a
 * posted task takes effect only in a later tick. The last test counts the end-of-entrance hook on
 * children added during and after a scene's entrance.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/director.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "support/harness.h"

using namespace engine;
using velmora::testing::EngineHarness;

namespace {

// Points at the fixture's log_ from SetUp to TearDown and is null otherwise. The hooks use it
// unchecked, so a LoggingScene may run only in between; the destructor alone checks for null.
std::vector<std::string>* g_log = nullptr;

class LoggingScene : public Scene {
 public:
  static LoggingScene* create(std::string name) {
    auto* s = engine::create<LoggingScene>();
    s->name = std::move(name);
    return s;
  }
  void onEnter() override { Scene::onEnter(); g_log->push_back(name + ":enter"); }
  void onEnterTransitionDidFinish() override { Scene::onEnterTransitionDidFinish(); g_log->push_back(name + ":entered"); }
  void onExitTransitionDidStart() override { Scene::onExitTransitionDidStart(); g_log->push_back(name + ":exitStart"); }
  void onExit() override { Scene::onExit(); g_log->push_back(name + ":exit"); }
  ~LoggingScene() override { if (g_log) g_log->push_back(name + ":destroyed"); }
  std::string name;
};

class SceneChanges : public ::testing::Test {
 protected:
  void SetUp() override { g_log = &log_; }
  void TearDown() override {
    // The harness goes first, while g_log still points at a live log, since tearing it down can
    // release scenes that write their last entries.
    h_.reset();
    g_log = nullptr;
  }
  std::vector<std::string> log_;
  std::unique_ptr<EngineHarness> h_ = std::make_unique<EngineHarness>();
};

TEST_F(SceneChanges, ImmediateReplacementHookOrder) {
  h_->runScene(LoggingScene::create("a"));
  EXPECT_EQ(log_, (std::vector<std::string>{"a:enter", "a:entered"}));
  log_.clear();
  Director::instance().replaceScene(LoggingScene::create("b"));
  EXPECT_TRUE(log_.empty()) << "the change waits for the frame's scene-change step";
  h_->tick();
  EXPECT_EQ(log_, (std::vector<std::string>{"a:exitStart", "a:exit", "b:enter", "b:entered", "a:destroyed"}));
}

TEST_F(SceneChanges, FadeThroughColourHookOrder) {
  h_->runScene(LoggingScene::create("a"));
  log_.clear();
  auto* b = LoggingScene::create("b");
  Director::instance().replaceSceneWithFade(b, 1.0f, Color3B::white());
  h_->tick();
  EXPECT_EQ(log_, (std::vector<std::string>{"a:exitStart", "a:exit", "b:enter"}));
  EXPECT_TRUE(Director::instance().isInTransition());
  EXPECT_EQ(Director::instance().getRunningScene(), b);
  log_.clear();
  // The tick above started the fade without using up any of it; thirty more make the full second,
  // so 29 must leave it unfinished.
  h_->tick(29);
  EXPECT_TRUE(std::find(log_.begin(), log_.end(), "b:entered") == log_.end());
  h_->tick(1);
  EXPECT_EQ(log_, (std::vector<std::string>{"b:entered", "a:destroyed"}));
  EXPECT_FALSE(Director::instance().isInTransition());
}

TEST_F(SceneChanges, FadeDrawsOldThenNewUnderTheColour) {
  // Records only rectangle colours, since a ColorLayer and the fade's cover are both drawn as
  // rectangles: entry 0 is the scene, entry 1 the cover over it.
  struct Probe : Renderer {
    void beginFrame(Color4B) override { rects.clear(); }
    void endFrame() override {}
    void drawQuad(const QuadDraw&, const RenderState&) override {}
    void drawRect(const Rect&, Color4B c, const RenderState&) override { rects.push_back(c); }
    void pushClip(const Rect&) override {}
    void popClip() override {}
    std::vector<Color4B> rects;
  } probe;
  auto* a = LoggingScene::create("a");
  a->addChild(ColorLayer::create({255, 0, 0, 255}));
  h_->runScene(a);
  auto* b = LoggingScene::create("b");
  b->addChild(ColorLayer::create({0, 0, 255, 255}));
  Director::instance().replaceSceneWithFade(b, 1.0f, Color3B::white());
  h_->tick(8);  // a quarter of the way
  Director::instance().render(probe);
  ASSERT_EQ(probe.rects.size(), 2u);
  EXPECT_EQ(probe.rects[0].r, 255);
  EXPECT_EQ(probe.rects[0].b, 0);
  // For a linear cover that is opaque at half time, 7 of 30 ticks give 7/15 of 255, or 119; after
  // 22 ticks it is 8/15, or 136. Both lie within the tolerance.
  EXPECT_NEAR(probe.rects[1].a, 127, 20) << "white cover rising";
  h_->tick(15);  // three quarters
  Director::instance().render(probe);
  ASSERT_EQ(probe.rects.size(), 2u);
  EXPECT_EQ(probe.rects[0].b, 255);
  EXPECT_NEAR(probe.rects[1].a, 127, 20) << "white cover falling";
}

TEST_F(SceneChanges, TouchesAreIgnoredDuringAFade) {
  h_->runScene(LoggingScene::create("a"));
  auto* b = LoggingScene::create("b");
  int began = 0;
  auto* l = TouchListener::create();
  l->onTouchBegan = [&](Touch*) { ++began; return true; };
  // The listener hangs on b, which is already the running scene during the fade, so only the
  // transition itself can hold the touch back.
  Director::instance().getTouchDispatcher().addListenerWithSceneGraphPriority(l, b);
  Director::instance().replaceSceneWithFade(b, 1.0f, Color3B::white());
  h_->tick(5);
  h_->press({1, 1});
  EXPECT_EQ(began, 0);
  h_->tick(30);
  h_->press({1, 1});
  EXPECT_EQ(began, 1);
}

TEST_F(SceneChanges, StoppedAnimationFreezesTheFrame) {
  h_->runScene(LoggingScene::create("a"));
  int frames = 0;
  h_->scene()->schedule([&](float) { ++frames; }, 0, "f");
  Director::instance().stopAnimation();
  h_->tick(10);
  EXPECT_EQ(frames, 0);
  Director::instance().startAnimation();
  h_->tick(10);
  EXPECT_EQ(frames, 10);
}

struct ViewCase {
  Size frame;
  float scale;
  Size visible;
};

// Scale is frame width / 640, and the visible height is frame height / scale rounded up: 1280 /
// 1.125 = 1137.8 gives 1138. Because of the rounding up, a tiny float error such as 960.0001 would
// become 961.
TEST(ViewSizing, FixedWidthPolicy) {
  const ViewCase cases[] = {
      {{640, 960}, 1.0f, {640, 960}},
      {{720, 1280}, 1.125f, {640, 1138}},   // 1137.8 rounded up
      {{1080, 2340}, 1.6875f, {640, 1387}},  // 9:19.5, 1386.67 rounded up
      {{320, 480}, 0.5f, {640, 960}},
      // 2:3 frames whose scale is not exact in single precision still show exactly 960 points.
      {{642, 963}, 1.003125f, {640, 960}},
      {{672, 1008}, 1.05f, {640, 960}},
      {{1344, 2016}, 2.1f, {640, 960}},
      {{768, 1024}, 1.2f, {640, 854}},  // 3:4, 853.33 rounded up
  };
  for (const auto& c : cases) {
    View v("Velmora", c.frame);
    v.setDesignResolutionFixedWidth({640, 960});
    EXPECT_FLOAT_EQ(v.getScale(), c.scale) << c.frame.width << "x" << c.frame.height;
    EXPECT_EQ(v.getVisibleSize(), c.visible) << c.frame.width << "x" << c.frame.height;
  }
}

TEST(ViewSizing, FramePixelsToDesignPoints) {
  View v("Velmora", {720, 1280});
  v.setDesignResolutionFixedWidth({640, 960});
  // Frame y runs down and design y up, so the bottom edge must map to 0. Subtracting from the
  // rounded height 1138 would leave about 0.22 instead.
  const Vec2 p = v.frameToDesign({360, 1280});
  EXPECT_FLOAT_EQ(p.x, 320);
  EXPECT_FLOAT_EQ(p.y, 0);
}

TEST(TaskQueue, TasksPostedFromOtherThreadsRunDuringTheTick) {
  EngineHarness h;
  int ran = 0;
  std::thread t([&] { Director::instance().getTaskQueue().post([&] { ++ran; }); });
  t.join();
  // After the join the post is complete, so 0 here means the task was only queued and did not run
  // on the posting thread.
  EXPECT_EQ(ran, 0);
  h.tick();
  EXPECT_EQ(ran, 1);
}

}  // namespace

namespace {

class HookCounter : public engine::Node {
 public:
  static HookCounter* create() { return engine::create<HookCounter>(); }
  void onEnterTransitionDidFinish() override {
    engine::Node::onEnterTransitionDidFinish();
    ++finished;
  }
  int finished = 0;
};

class AddsChildOnEnter : public engine::Scene {
 public:
  static AddsChildOnEnter* create() { return engine::create<AddsChildOnEnter>(); }
  void onEnter() override {
    engine::Scene::onEnter();
    child = HookCounter::create();
    addChild(child);
  }
  HookCounter* child = nullptr;
};

TEST(SceneHooks, ChildAddedDuringEntranceHearsItsEndOnce) {
  velmora::testing::EngineHarness h;
  for (float fade : {0.0f, 1.0f}) {
    auto* scene = AddsChildOnEnter::create();
    if (fade > 0) {
      engine::Director::instance().replaceSceneWithFade(scene, fade, engine::Color3B::white());
    } else {
      engine::Director::instance().replaceScene(scene);
    }
    // 1.5 seconds outlast the one-second fade, so the entrance has ended in both passes. A count
    // of 0 would mean the child was missed, 2 that it was told both when added and at the end.
    h.advance(1.5);
    ASSERT_NE(scene->child, nullptr);
    EXPECT_EQ(scene->child->finished, 1) << "fade " << fade;
    // Added after the entrance: both hooks at once.
    auto* late = HookCounter::create();
    scene->addChild(late);
    EXPECT_EQ(late->finished, 1);
  }
}

}  // namespace
