// The Director runs the game loop: the running scene, scene changes, the view's design resolution,
// and one frame per tick(dt).
//
// A frame (tick) runs, in order: tasks posted to the main thread, the scheduler (per-frame updates,
// then interval schedules), the actions, the running scene's simulation (its physics world), a
// pending scene change, and the autorelease drain. The host
// calls tick() at the frame interval and then draws; tests call it directly. While the animation is
// stopped (the game is in the background) tick() does nothing.
//
// Scene changes are deferred to the frame's scene-change step, so replacing a scene from a touch or
// an action callback is safe. Immediate replacement: old scene onExitTransitionDidStart, onExit,
// cleanup; new scene onEnter, onEnterTransitionDidFinish. A fade through a colour: at its start the
// old scene's exit hooks and the new scene's onEnter; when the fade ends the new scene's
// onEnterTransitionDidFinish. During the fade the old scene is drawn for the first half under a
// rising colour, then the new one under a falling colour.
#pragma once

#include <memory>
#include <string>

#include "engine/accelerometer.h"
#include "engine/action.h"
#include "engine/geometry.h"
#include "engine/scheduler.h"
#include "engine/task_queue.h"
#include "engine/touch.h"

namespace engine {

class Scene;
class Renderer;

// The drawing surface: a frame size in pixels and the design resolution mapped onto it.
class View {
 public:
  explicit View(std::string name, Size frameSize = Size(640, 960)) : name_(std::move(name)), frame_(frameSize) {}
  const std::string& getName() const { return name_; }
  Size getFrameSize() const { return frame_; }
  void setFrameSize(Size s);
  // Fixed width: scale = frame width / design width for both axes; the visible height is the frame
  // height divided by that scale, rounded up.
  void setDesignResolutionFixedWidth(Size design);
  Size getDesignResolutionSize() const { return design_; }
  Size getVisibleSize() const { return visible_; }
  Vec2 getVisibleOrigin() const { return {0, 0}; }
  float getScale() const { return scale_; }
  // Converts a frame pixel (origin top left, y down) to design points (origin bottom left).
  Vec2 frameToDesign(Vec2 pixel) const;

 private:
  void recompute();
  std::string name_;
  Size frame_;
  Size design_{640, 960};
  Size visible_{640, 960};
  float scale_ = 1;
};

class Director {
 public:
  static Director& instance();

  // The view; nullptr until the host (or the game's launch hook) sets one.
  View* getView() const { return view_.get(); }
  void setView(std::shared_ptr<View> view) { view_ = std::move(view); }
  Size getVisibleSize() const;
  Vec2 getVisibleOrigin() const;
  Size getWinSize() const { return getVisibleSize(); }

  void setAnimationInterval(float seconds) { interval_ = seconds; }
  float getAnimationInterval() const { return interval_; }
  void stopAnimation() { animating_ = false; }
  void startAnimation() { animating_ = true; }
  bool isAnimating() const { return animating_; }

  // The first scene; it enters at the next tick.
  void runWithScene(Scene* scene);
  // Replaces the running scene at the next tick's scene-change step.
  void replaceScene(Scene* scene);
  // Replaces the running scene through a fade of `duration` seconds through `color`.
  void replaceSceneWithFade(Scene* scene, float duration, Color3B color);
  Scene* getRunningScene() const;
  // The scene to draw: the transition while one runs, else the running scene.
  Scene* getDrawnScene() const;
  bool isInTransition() const;

  // Advances exactly one frame by dt seconds.
  void tick(float dt);
  // Draws the current frame with the renderer.
  void render(Renderer& renderer);
  std::uint64_t getFrameCount() const { return frames_; }
  // Seconds of game time since start (sum of ticked dt).
  double getTotalTime() const { return totalTime_; }
  float getDeltaTime() const { return lastDt_; }
  // How long a picture no node shows stays decoded and uploaded (seconds of game time), and how
  // often the tick looks for such pictures.
  static constexpr double kPictureGrace = 5;
  static constexpr double kPictureSweepInterval = 1;

  Scheduler& getScheduler() { return scheduler_; }
  ActionManager& getActionManager() { return actions_; }
  TouchDispatcher& getTouchDispatcher() { return touches_; }
  AccelerometerDispatcher& getAccelerometer() { return accelerometer_; }
  TaskQueue& getTaskQueue() { return tasks_; }

  // Ends the running scene (exit hooks and clean-up), clears every queue and cache that holds
  // nodes: the state of a freshly started engine. Tests call it between cases.
  void reset();

 private:
  Director();
  void applySceneChange();
  void releaseUnusedPictures();

  std::shared_ptr<View> view_;
  float interval_ = 1.0f / 60;
  bool animating_ = true;
  RefPtr<Scene> running_;
  RefPtr<Scene> next_;
  RefPtr<Scene> transition_;   // the fade while it runs
  float fadeDuration_ = 0;
  Color3B fadeColor_;
  std::uint64_t frames_ = 0;
  double totalTime_ = 0;
  double nextPictureSweep_ = 0;
  float lastDt_ = 0;
  Scheduler scheduler_;
  ActionManager actions_;
  TouchDispatcher touches_;
  AccelerometerDispatcher accelerometer_;
  TaskQueue tasks_;
};

}  // namespace engine
