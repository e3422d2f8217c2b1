/*
 * Plays keyframe data on a node tree, turning elapsed time into frames, writing track values to
 * nodes and raising events and end callbacks. The data is shared and read-only; each Timeline
 * keeps its own frame range, position and track bindings. startWithTarget binds track paths to
 * nodes, play or a goto call picks the range through begin, and step advances it. Callbacks may
 * restart or stop the timeline while step is running, so begin and stop change serial_, and step
 * gives up when the number differs from the one it saved.
 */
#include "engine/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/tween.h"
#include "engine/button.h"
#include "engine/easing.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/sprite.h"

namespace engine {

namespace {

float eased(KeyframeEase ease, float t) {
  switch (ease) {
    case KeyframeEase::Linear: return t;
    case KeyframeEase::In: return easing::easeIn(t, 2);
    case KeyframeEase::Out: return easing::easeOut(t, 2);
    case KeyframeEase::InOut: return easing::easeInOut(t, 2);
    // A constant 0 holds the earlier key's value until the next key's frame is reached.
    case KeyframeEase::Step: return 0;
  }
  return t;
}

void showPicture(Node* node, const std::string& picture) {
  if (auto* sprite = dynamic_cast<Sprite*>(node)) {
    sprite->setTexture(picture);
  } else if (auto* button = dynamic_cast<Button*>(node)) {
    button->loadTextureNormal(picture);
  }
}

}  // namespace

Timeline* Timeline::create(std::shared_ptr<const TimelineData> data) { return engine::create<Timeline>(std::move(data)); }

bool Timeline::init(std::shared_ptr<const TimelineData> data) {
  if (!data) return false;
  data_ = std::move(data);
  return true;
}

// Shares the keyframe data and copies the callbacks, but not the range or position, so the copy
// needs its own play or goto call.
Action* Timeline::clone() const {
  Timeline* copy = create(data_);
  copy->onEvent_ = onEvent_;
  copy->onEnd_ = onEnd_;
  return copy;
}

bool Timeline::hasAnimation(const std::string& name) const {
  return std::any_of(data_->animations.begin(), data_->animations.end(),
                     [&](const TimelineAnimation& a) { return a.name == name; });
}

bool Timeline::play(const std::string& animation, bool loop) {
  for (const auto& a : data_->animations) {
    if (a.name == animation) {
      begin(a.start, a.end, loop, a.name);
      return true;
    }
  }
  engine::log(engine::LogLevel::Warning, "engine", "timeline has no animation %s", animation.c_str());
  return false;
}

// An end before the start is raised to the start, so 10 to 5 plays frame 10 alone. The range has
// no name, and the end callback receives an empty string.
void Timeline::gotoFrameAndPlay(int start, int end, bool loop) { begin(start, std::max(start, end), loop, ""); }

void Timeline::gotoFrameAndPause(int frame) {
  begin(frame, frame, false, "");
  // Cleared after begin, which sets it. With playing_ off, step neither advances the frame nor
  // raises its events.
  playing_ = false;
}

void Timeline::begin(int start, int end, bool loop, std::string name) {
  ++serial_;
  animation_ = std::move(name);
  start_ = start;
  end_ = end;
  position_ = 0;
  // Events on the start frame are still due; the first step raises them, not begin.
  nextEvent_ = start;
  loop_ = loop;
  playing_ = true;
  paused_ = false;
  // Without a target there is nothing to draw on yet; startWithTarget then shows the frame, so
  // play may come before or after it.
  if (target_) applyFrame(float(start_));
}

int Timeline::getCurrentFrame() const {
  // The epsilon counts a position a hair below a whole frame, left by adding up fractions, as that
  // frame. step rounds the same way.
  return std::min(end_, start_ + int(std::floor(position_ + kTimeEpsilon)));
}

void Timeline::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  bindTracks();
  if (playing_) applyFrame(float(start_) + float(position_));
}

void Timeline::stop() {
  // Tells a step or raiseEvents call that is still running, with a callback of this timeline on
  // the stack, to leave.
  ++serial_;
  playing_ = false;
  bound_.clear();
  Action::stop();
}

void Timeline::bindTracks() {
  bound_.clear();
  for (const auto& track : data_->tracks) {
    Node* node = target_->findByPath(track.nodePath);
    if (!node) {
      engine::log(engine::LogLevel::Warning, "engine", "timeline track names a missing node %s",
                  track.nodePath.c_str());
      // A missing node costs only its own track; the others still play.
      continue;
    }
    // The pointer into data_->tracks stays valid because data_ keeps the shared, constant data
    // alive.
    bound_.push_back({&track, node, ""});
  }
}

// Raises the events from frame from to frame to, both included, in stored order. Returns false as
// soon as a callback has restarted or stopped the timeline, since the rest belong to a range that
// is no longer playing.
bool Timeline::raiseEvents(int from, int to) {
  const unsigned serial = serial_;
  for (const auto& e : data_->events) {
    if (e.frame < from || e.frame > to) continue;
    if (!onEvent_ || !target_) continue;
    Node* node = target_->findByPath(e.nodePath);
    // An event whose node is not found is reported on the target instead. The reference keeps the
    // node alive if the callback removes it from the tree.
    RefPtr<Node> keep(node ? node : target_);
    onEvent_(e.name, keep.get());
    if (serial != serial_) return false;
  }
  return true;
}

void Timeline::step(float dt) {
  if (!playing_ || paused_ || !target_) return;
  RefPtr<Timeline> keep(this);  // a callback may stop the timeline and drop the manager's reference
  const unsigned serial = serial_;
  position_ += double(dt) * data_->frameRate;
  const int length = end_ - start_;
  // Each round handles one pass through the range, so a long dt can finish several loops and raise
  // the events of each. For a looping range 0 to 10, position 9.5 plus 1 frame shows frame 10,
  // raises events up to 10, wraps to 0.5 and continues at frame 0.
  while (true) {
    const int current = start_ + int(std::floor(position_ + kTimeEpsilon));
    if (current < end_) {
      const int from = nextEvent_;
      // Moved on before the callbacks run, because one that calls begin sets nextEvent_ itself. If
      // the next step stays on the same frame, from is above current and no event repeats.
      nextEvent_ = current + 1;
      applyFrame(float(start_ + position_));
      raiseEvents(from, current);
      return;
    }
    const int from = nextEvent_;
    nextEvent_ = end_ + 1;
    applyFrame(float(end_));
    if (!raiseEvents(from, end_) || serial != serial_) return;
    if (!loop_) {
      // Cleared before the callback, so an animation started from inside onEnd_ keeps playing.
      playing_ = false;
      if (onEnd_) onEnd_(animation_);
      return;
    }
    if (onEnd_) {
      onEnd_(animation_);
      if (serial != serial_) return;
    }
    // One pass per step for a single-frame loop, which would otherwise never leave this loop.
    if (length <= 0) {
      position_ = 0;
      nextEvent_ = start_;
      return;
    }
    position_ -= length;
    nextEvent_ = start_;
  }
}

void Timeline::applyFrame(float frame) {
  for (auto& b : bound_) {
    const auto& keys = b.track->keyframes;
    // A track leaves its node untouched before its first key. Past this check there is a key at or
    // before frame, which the step back from next relies on.
    if (keys.empty() || frame + kTimeEpsilon < float(keys.front().frame)) continue;
    // Needs keys sorted by frame. next is the first key after frame, so its frame is greater than
    // k0's and the division below is not by zero. Keys at 10 and 20 with frame 15 give 0.5 before
    // easing.
    auto next = std::upper_bound(keys.begin(), keys.end(), frame + float(kTimeEpsilon),
                                 [](float f, const Keyframe& k) { return f < float(k.frame); });
    const Keyframe& k0 = *(next - 1);
    // After the last key t stays 0, so that key's value holds.
    float t = 0;
    Vec2 delta;
    if (next != keys.end()) {
      t = eased(k0.ease, std::clamp((frame - float(k0.frame)) / float(next->frame - k0.frame), 0.0f, 1.0f));
      delta = next->value - k0.value;
    }
    Node* node = b.node.get();
    switch (b.track->property) {
      case TimelineProperty::Position:
        tween::apply(*node, tween::Property::Position, tween::of(k0.value), tween::of(delta), t);
        break;
      case TimelineProperty::Scale:
        tween::apply(*node, tween::Property::Scale, tween::of(k0.value), tween::of(delta), t);
        break;
      case TimelineProperty::Rotation:
        tween::apply(*node, tween::Property::Rotation, tween::of(k0.value.x), tween::of(delta.x), t);
        break;
      case TimelineProperty::Opacity:
        tween::apply(*node, tween::Property::Opacity, tween::of(k0.value.x), tween::of(delta.x), t);
        break;
      case TimelineProperty::Visible: node->setVisible(k0.flag); break;
      case TimelineProperty::Picture:
        // Compares with the picture last set by this binding, so the texture is not set again on
        // every step between two keys.
        if (b.shownPicture != k0.picture) {
          b.shownPicture = k0.picture;
          showPicture(node, k0.picture);
        }
        break;
    }
  }
}

}  // namespace engine
