/*
 * Prepares the engine's process-wide singletons for one test and lets the test drive them by hand.
 * Within the harness, frames advance only through tick, which advance, runScene, touch and drag
 * build on. Touches go to the Director's dispatcher as world points, so a test runs a scene first,
 * then finds nodes and touches them.
 */
#include "support/harness.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/files.h"
#include "engine/preferences.h"
#include "engine/touch.h"

namespace velmora::testing {

EngineHarness::EngineHarness(engine::Size frameSize)
    : clock_(std::make_shared<engine::ManualClock>()), random_(std::make_shared<engine::ScriptedRandom>()) {
  auto& director = engine::Director::instance();
  director.reset();
  auto view = std::make_shared<engine::View>("Velmora", frameSize);
  view->setDesignResolutionFixedWidth({640, 960});
  director.setView(view);
  director.setAnimationInterval(kFrame);
  engine::Files::instance().setWritablePath(dir_.path().string());
  engine::Preferences::instance().open((dir_ / "preferences.xml").string());
  engine::setWallClock(clock_);
  engine::setRandomSource(random_);
}

// The director is reset while the clock, random source and folder still exist, because members are
// destroyed only after this body.
EngineHarness::~EngineHarness() {
  engine::Director::instance().reset();
  engine::Preferences::instance().close();
  engine::setWallClock(nullptr);
  engine::setRandomSource(nullptr);
}

void EngineHarness::tick(int frames) {
  for (int i = 0; i < frames; ++i) engine::Director::instance().tick(kFrame);
}

// Rounds to the nearest frame: 0.5 s gives 15 ticks, while 0.01 s is 0.3 of a frame and gives
// none.
void EngineHarness::advance(double seconds) { tick(static_cast<int>(std::lround(seconds / kFrame))); }

void EngineHarness::runScene(engine::Scene* scene) {
  engine::Director::instance().runWithScene(scene);
  tick();
}

engine::Node* EngineHarness::find(const std::string& path) const {
  engine::Scene* root = scene();
  return root ? root->findAnywhere(path) : nullptr;
}

engine::Vec2 EngineHarness::centreOf(const engine::Node* node) const {
  const engine::Size s = node->getContentSize();
  return node->convertToWorldSpace({s.width / 2, s.height / 2});
}

void EngineHarness::press(engine::Vec2 p, int id) {
  engine::Director::instance().getTouchDispatcher().dispatch(engine::TouchPhase::Began, id, p);
}
void EngineHarness::move(engine::Vec2 p, int id) {
  engine::Director::instance().getTouchDispatcher().dispatch(engine::TouchPhase::Moved, id, p);
}
void EngineHarness::release(engine::Vec2 p, int id) {
  engine::Director::instance().getTouchDispatcher().dispatch(engine::TouchPhase::Ended, id, p);
}

void EngineHarness::touch(engine::Vec2 p) {
  press(p);
  tick();
  release(p);
  tick();
}

void EngineHarness::touch(const std::string& path) {
  engine::Node* node = find(path);
  // ASSERT_NE returns from this function only, so the calling test carries on after a missing
  // node.
  ASSERT_NE(node, nullptr) << "no node at " << path;
  touch(centreOf(node));
}

void EngineHarness::drag(engine::Vec2 from, engine::Vec2 to, double seconds) {
  // At least one step, so a zero duration still moves and the division below is defined. For 0.1 s
  // there are 3 steps, at 1/3, 2/3 and the whole way.
  const int steps = std::max(1, static_cast<int>(std::lround(seconds / kFrame)));
  press(from);
  for (int i = 1; i <= steps; ++i) {
    tick();
    const float t = float(i) / float(steps);
    move(from + (to - from) * t);
  }
  release(to);
  tick();
}

}  // namespace velmora::testing
