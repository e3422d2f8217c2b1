// A headless engine for tests: a fresh Director with a 640 x 960 design view, a temporary writable
// folder (preferences inside it), a manual wall clock and scripted random numbers. Frames advance
// at 1/30 s. Touches go through the real touch dispatcher, at points or at nodes found by name path.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/clock.h"
#include "engine/director.h"
#include "engine/geometry.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "support/temp_dir.h"

namespace velmora::testing {

class EngineHarness {
 public:
  static constexpr float kFrame = 1.0f / 30;

  explicit EngineHarness(engine::Size frameSize = {640, 960});
  ~EngineHarness();
  EngineHarness(const EngineHarness&) = delete;
  EngineHarness& operator=(const EngineHarness&) = delete;

  // Ticks whole frames of 1/30 s until `seconds` of game time have passed (rounded to frames).
  void advance(double seconds);
  void tick(int frames = 1);
  // Runs the scene and ticks once so that it has entered.
  void runScene(engine::Scene* scene);
  engine::Scene* scene() const { return engine::Director::instance().getRunningScene(); }

  // The node at a name path below the running scene (Node::findAnywhere): each segment is a child
  // name; the first segment may also be found anywhere below the scene. nullptr when missing, or
  // (typed) when the node is not a T.
  engine::Node* find(const std::string& path) const;
  template <class T>
  T* find(const std::string& path) const {
    return dynamic_cast<T*>(find(path));
  }
  // World position of a node's centre.
  engine::Vec2 centreOf(const engine::Node* node) const;

  void press(engine::Vec2 p, int id = 0);
  void move(engine::Vec2 p, int id = 0);
  void release(engine::Vec2 p, int id = 0);
  // Press and release at a point (one frame apart).
  void touch(engine::Vec2 p);
  // Press and release at the centre of the node at `path`; fails the test when it is missing.
  void touch(const std::string& path);
  // Press at `from`, move in frame steps to `to` over `seconds`, release.
  void drag(engine::Vec2 from, engine::Vec2 to, double seconds);

  engine::ManualClock& clock() { return *clock_; }
  engine::ScriptedRandom& random() { return *random_; }
  const std::filesystem::path& writableDir() const { return dir_.path(); }

 private:
  TempDir dir_{"velmora-test"};
  std::shared_ptr<engine::ManualClock> clock_;
  std::shared_ptr<engine::ScriptedRandom> random_;
};

}  // namespace velmora::testing
