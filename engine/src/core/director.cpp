#include "engine/director.h"

#include <algorithm>
#include <cmath>

#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/atlas.h"
#include "engine/texture.h"

namespace engine {

// --- View -----------------------------------------------------------------------------------------
void View::setFrameSize(Size s) {
  frame_ = s;
  recompute();
}

void View::setDesignResolutionFixedWidth(Size design) {
  design_ = design;
  recompute();
}

void View::recompute() {
  // Until both widths are known the earlier values stay, which also keeps the divisions below away
  // from zero.
  if (frame_.width <= 0 || design_.width <= 0) return;
  scale_ = frame_.width / design_.width;
  // height x design width / width in double: the product of whole pixel counts is exact there and
  // the quotient is rounded once, so a frame of the design's shape gives the design height exactly
  // (the single-precision scale gave 961 for 672 x 1008).
  const double height = double(frame_.height) * double(design_.width) / double(frame_.width);
  // Rounding up makes the visible area cover the whole frame: a design width of 640 on a 750 x
  // 1334 frame gives 1138.35, hence 1139.
  visible_ = Size(design_.width, float(std::ceil(height)));
}

// Frame y runs down from the top and design y up from the bottom. With a scale of 2 and a frame
// height of 960, pixel (100, 160) becomes (50, 400).
Vec2 View::frameToDesign(Vec2 pixel) const { return {pixel.x / scale_, (frame_.height - pixel.y) / scale_}; }

// --- the fade -------------------------------------------------------------------------------------
namespace {

// Draws the leaving scene under a rising colour, then the entering scene under a falling one.
class FadeTransition final : public Scene {
 public:
  using Scene::init;
  bool init(Scene* out, Scene* in, float duration, Color3B color) {
    Scene::init();
    out_ = out;
    in_ = in;
    // The lower bound keeps advance from dividing by zero.
    duration_ = std::max(duration, 0.0001f);
    cover_ = ColorLayer::create({color.r, color.g, color.b, 0});
    if (out_) addChild(out_.get(), 0);
    addChild(cover_.get(), 1);
    return true;
  }

  // Returns true when the fade has ended.
  bool advance(float dt) {
    elapsed_ += dt;
    const float t = std::min(1.0f, elapsed_ / duration_);
    if (t >= 0.5f && !swapped_) {
      swapped_ = true;
      // Detached without cleanup, because the director cleans the leaving scene up itself when the
      // fade begins.
      if (out_) removeChild(out_.get(), false);
      if (in_) addChild(in_.get(), 0);
    }
    // Rises to 1 at the midpoint, where the scenes swap under full cover, and falls back to 0. At
    // t 0.25 and again at 0.75 it is 0.5, an opacity of 128.
    const float cover = t < 0.5f ? t * 2 : 2 - t * 2;
    cover_->setOpacity(static_cast<std::uint8_t>(std::lround(255 * std::clamp(cover, 0.0f, 1.0f))));
    return elapsed_ + Action::kTimeEpsilon >= duration_;
  }

  // The entering scene lives on as the running scene, so it must be detached without cleanup.
  void release_scenes() {
    removeAllChildrenWithCleanup(false);
    out_.reset();
    in_.reset();
  }

 private:
  RefPtr<Scene> out_, in_;
  RefPtr<ColorLayer> cover_;
  float duration_ = 1, elapsed_ = 0;
  bool swapped_ = false;
};

}  // namespace

// --- Director -------------------------------------------------------------------------------------
Director& Director::instance() {
  static Director director;
  return director;
}

Director::Director() = default;

Size Director::getVisibleSize() const { return view_ ? view_->getVisibleSize() : Size(640, 960); }
Vec2 Director::getVisibleOrigin() const { return view_ ? view_->getVisibleOrigin() : Vec2(); }

void Director::runWithScene(Scene* scene) { replaceScene(scene); }

void Director::replaceScene(Scene* scene) {
  next_ = scene;
  fadeDuration_ = 0;
}

void Director::replaceSceneWithFade(Scene* scene, float duration, Color3B color) {
  next_ = scene;
  fadeDuration_ = duration;
  fadeColor_ = color;
}

Scene* Director::getRunningScene() const { return running_.get(); }
Scene* Director::getDrawnScene() const { return transition_ ? transition_.get() : running_.get(); }
bool Director::isInTransition() const { return bool(transition_); }

void Director::applySceneChange() {
  if (transition_) {
    auto* fade = static_cast<FadeTransition*>(transition_.get());
    if (fade->advance(lastDt_)) {
      // Clearing transition_ first means the hook below already sees no transition; this reference
      // keeps the fade alive until it has let go of its scenes.
      RefPtr<Scene> keep = transition_;
      transition_.reset();
      if (running_) running_->onEnterTransitionDidFinish();
      fade->release_scenes();
    }
    // A scene requested during a fade waits in next_ and is taken up in the same call that ends
    // the fade. A later request replaces an earlier one.
    if (transition_ || !next_) return;
  }
  if (!next_) return;
  RefPtr<Scene> old = running_;
  RefPtr<Scene> incoming = next_;
  // Cleared before any hook runs, so a hook that asks for another scene sets up the next change
  // instead of having its request wiped.
  next_.reset();
  const float fade = fadeDuration_;
  if (old) {
    old->onExitTransitionDidStart();
    old->onExit();
  }
  running_ = incoming;
  // With a fade the entering scene gets onEnter now, but its onEnterTransitionDidFinish only when
  // the fade ends.
  if (fade > 0) {
    auto* t = new FadeTransition();
    t->init(old.get(), incoming.get(), fade, fadeColor_);
    transition_ = t;
    t->release();  // transition_ holds it
    if (old) old->cleanup();
    if (incoming) incoming->onEnter();
    return;
  }
  if (old) old->cleanup();
  if (incoming) {
    incoming->onEnter();
    incoming->onEnterTransitionDidFinish();
  }
}

void Director::tick(float dt) {
  if (!animating_) return;
  lastDt_ = dt;
  ++frames_;
  totalTime_ += dt;
  tasks_.runPending();
  scheduler_.update(dt);
  actions_.update(dt);
  if (running_ && running_->isRunning())
    if (SceneSimulation* simulation = running_->getSimulation()) simulation->advance(dt);
  applySceneChange();
  AutoreleasePool::current().drain();
  releaseUnusedPictures();
}

// Once a second of game time: the pictures no node has shown for the grace are released, so a
// screen or panel left for good gives its memory back, and one opened again soon decodes nothing.
void Director::releaseUnusedPictures() {
  if (totalTime_ < nextPictureSweep_) return;
  nextPictureSweep_ = totalTime_ + kPictureSweepInterval;
  TextureCache::instance().releaseUnused(totalTime_, kPictureGrace);
}

void Director::render(Renderer& renderer) {
  renderer.beginFrame({0, 0, 0, 255});
  renderScene(getDrawnScene(), renderer);
  renderer.endFrame();
}

void Director::reset() {
  if (transition_) {
    static_cast<FadeTransition*>(transition_.get())->release_scenes();
    transition_.reset();
  }
  if (running_) {
    running_->onExitTransitionDidStart();
    running_->onExit();
    running_->cleanup();
    running_.reset();
  }
  next_.reset();
  tasks_.runPending();
  touches_.removeAll();
  AutoreleasePool::current().drain();
  SpriteFrameCache::instance().removeAll();
  TextureCache::instance().removeAll();
  scheduler_.setTimeScale(1);
  animating_ = true;
  frames_ = 0;
  totalTime_ = 0;
  nextPictureSweep_ = 0;
}

}  // namespace engine
