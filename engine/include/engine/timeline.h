// Timeline: keyframed animations of a layout's nodes, with named event frames.
//
// A timeline holds tracks (one property of one node, found by its name path below the root) and
// named animations, each a range of timeline frames. It runs as an action on the layout's root
// node, so it pauses, resumes and stops with that node. Timeline frames advance at the file's frame
// rate (60 by default) by each frame's dt.
//
// play(name, loop) jumps to the animation's first frame and shows it at once. Every step moves the
// playhead and raises, in frame order, each event frame it reached (an event on the first frame is
// raised by the first step after play). An animation that is not looped ends on its last frame:
// that frame's events are raised, the end callback runs and isPlaying() turns false. A looped one
// raises its last frame's events, runs the end callback and goes on from its first frame, whose
// events are raised again.
// Callbacks run on the main thread inside the action step; they may play another animation, stop
// the timeline or remove the node.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/action.h"
#include "engine/geometry.h"
#include "engine/node.h"

namespace engine {

enum class TimelineProperty { Position, Scale, Rotation, Opacity, Visible, Picture };
// How a keyframe's value moves towards the next one.
enum class KeyframeEase { Linear, In, Out, InOut, Step };

struct Keyframe {
  int frame = 0;
  Vec2 value;           // position, scale (x, y); rotation and opacity use value.x
  bool flag = true;     // visible
  std::string picture;  // picture path or atlas frame name
  KeyframeEase ease = KeyframeEase::Linear;
};

struct TimelineTrack {
  std::string nodePath;  // names below the root separated by '/'; "" is the root itself
  TimelineProperty property = TimelineProperty::Position;
  std::vector<Keyframe> keyframes;  // in increasing frame order
};

struct TimelineEvent {
  int frame = 0;
  std::string name;
  std::string nodePath;  // the node handed to the callback; "" is the root
};

struct TimelineAnimation {
  std::string name;
  int start = 0, end = 0;  // inclusive frame numbers
};

struct TimelineData {
  float frameRate = 60;
  int duration = 0;  // last frame of the timeline
  std::vector<TimelineAnimation> animations;
  std::vector<TimelineTrack> tracks;
  std::vector<TimelineEvent> events;  // in increasing frame order
};

class Timeline : public Action {
 public:
  using FrameEventCallback = std::function<void(const std::string& event, Node* node)>;
  using EndCallback = std::function<void(const std::string& animation)>;

  static Timeline* create(std::shared_ptr<const TimelineData> data);
  bool init(std::shared_ptr<const TimelineData> data);

  // Plays a named animation; false (and a log line) when there is none of that name.
  bool play(const std::string& animation, bool loop);
  // Plays the frames start..end as an unnamed animation.
  void gotoFrameAndPlay(int start, int end, bool loop);
  // Shows one frame and holds it.
  void gotoFrameAndPause(int frame);
  void pause() { paused_ = true; }
  void resume() { paused_ = false; }
  bool isPlaying() const { return playing_ && !paused_; }
  bool isLooping() const { return loop_; }
  int getCurrentFrame() const;
  const std::string& getCurrentAnimation() const { return animation_; }
  bool hasAnimation(const std::string& name) const;
  float getFrameRate() const { return data_->frameRate; }
  const TimelineData& getData() const { return *data_; }

  void setFrameEventCallback(FrameEventCallback fn) { onEvent_ = std::move(fn); }
  void setAnimationEndCallback(EndCallback fn) { onEnd_ = std::move(fn); }

  void startWithTarget(Node* target) override;
  void stop() override;
  void step(float dt) override;
  // A timeline stays on its node until the node stops it.
  bool isDone() const override { return false; }
  Action* clone() const override;

 private:
  struct Bound {
    const TimelineTrack* track;
    RefPtr<Node> node;
    std::string shownPicture;
  };
  void bindTracks();
  void applyFrame(float frame);
  // Raises the events of frames from..to; false when a callback changed the playback.
  bool raiseEvents(int from, int to);
  void begin(int start, int end, bool loop, std::string name);

  std::shared_ptr<const TimelineData> data_;
  std::vector<Bound> bound_;
  FrameEventCallback onEvent_;
  EndCallback onEnd_;
  std::string animation_;
  int start_ = 0, end_ = 0;
  double position_ = 0;  // frames since start_
  int nextEvent_ = 0;    // first frame whose events are still to be raised
  bool playing_ = false, loop_ = false, paused_ = false;
  unsigned serial_ = 0;  // changes whenever playback is restarted or stopped
};

}  // namespace engine
