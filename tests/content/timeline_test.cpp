/*
 * Plays timelines tick by tick and checks what they do to nodes and which events they raise. The
 * fixture writes a layout and its pictures to a content folder, has LayoutReader build a node tree
 * and a timeline from the same file, and runs the timeline as an action on the tree's root. From
 * then on play() selects an animation and Director ticks move it, so expectations are mostly
 * counted in frames. Tests built on TimelineDataTest skip the file and fill a TimelineData by
 * hand.
 */
#include "engine/timeline.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/content_folder.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/layout.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "support/harness.h"

namespace {

using velmora::testing::ContentFolder;
using velmora::testing::EngineHarness;

// A machine-like screen: "animation0" (frames 0-30) moves the machine in and raises "tapOk" at 20;
// "animation1" (40-70) fades it, swaps its picture and raises "getEnd" on its last frame.
const char* kTapLayer = R"({
  "version": 1,
  "root": {"type": "node", "name": "TapLayer", "children": [
    {"type": "sprite", "name": "Sprite_Bg", "picture": "bg.png", "children": [
      {"type": "sprite", "name": "Sprite_Unit", "picture": "unit.png"}]}]},
  "timeline": {
    "duration": 70,
    "animations": [{"name": "animation0", "start": 0, "end": 30}, {"name": "animation1", "start": 40, "end": 70}],
    "tracks": [
      {"node": "Sprite_Bg/Sprite_Unit", "property": "position",
       "keyframes": [{"frame": 0, "value": {"x": 0, "y": -300}}, {"frame": 30, "value": {"x": 0, "y": 0}}]},
      {"node": "Sprite_Bg/Sprite_Unit", "property": "opacity",
       "keyframes": [{"frame": 40, "value": 255, "ease": "in"}, {"frame": 70, "value": 0}]},
      {"node": "Sprite_Bg/Sprite_Unit", "property": "picture",
       "keyframes": [{"frame": 0, "value": "unit.png"}, {"frame": 50, "value": "broken.png"}]},
      {"node": "Sprite_Bg", "property": "visible",
       "keyframes": [{"frame": 0, "value": true}, {"frame": 60, "value": false}]},
      {"node": "", "property": "scale",
       "keyframes": [{"frame": 0, "value": 1}, {"frame": 30, "value": {"x": 2, "y": 3}}]},
      {"node": "Sprite_Bg", "property": "rotation",
       "keyframes": [{"frame": 0, "value": 0, "ease": "step"}, {"frame": 30, "value": 90}]}
    ],
    "events": [{"frame": 20, "name": "tapOk", "node": "Sprite_Bg/Sprite_Unit"},
               {"frame": 70, "name": "getEnd"}]
  }
})";

class TimelineTest : public ::testing::Test {
 protected:
  // The layout and its pictures are written before LayoutReader is asked for them, and the
  // timeline is attached to the root before a test calls play(). Each ASSERT stops the set-up
  // before a null result is dereferenced.
  void SetUp() override {
    content_.writePicture("bg.png", 640, 960);
    content_.writePicture("unit.png", 100, 100);
    content_.writePicture("broken.png", 120, 80);
    content_.write("TapLayer.csb", kTapLayer);
    scene_ = engine::Scene::create();
    engine_.runScene(scene_);
    root_ = engine::LayoutReader::createNode("TapLayer.csb");
    ASSERT_NE(root_, nullptr);
    scene_->addChild(root_.get());
    timeline_ = engine::LayoutReader::createTimeline("TapLayer.csb");
    ASSERT_NE(timeline_, nullptr);
    root_->runAction(timeline_.get());
    timeline_->setFrameEventCallback([this](const std::string& event, engine::Node* node) {
      // Stores the frame the timeline reports while the callback runs, so a test can tell that an
      // event came on its own frame and not merely by the end of a tick.
      events_.push_back({event, timeline_->getCurrentFrame()});
      nodes_.push_back(node);
    });
    unit_ = root_->findByPath("Sprite_Bg/Sprite_Unit");
  }

  // Ticks the Director by one 60 fps frame so that timeline frames and ticks match one to one.
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine::Director::instance().tick(1.0f / 60);
  }

  // Declared first, so it is constructed before the other members and destroyed after them: root_
  // and timeline_ drop their references while the harness still exists.
  EngineHarness engine_;
  ContentFolder content_;
  engine::Scene* scene_ = nullptr;
  // Held here so that nodes and the timeline outlive their removal inside a test.
  engine::RefPtr<engine::Node> root_;
  // A plain pointer into the tree that root_ holds, so it is usable only as long as that tree is.
  engine::Node* unit_ = nullptr;
  engine::RefPtr<engine::Timeline> timeline_;
  std::vector<std::pair<std::string, int>> events_;
  std::vector<engine::Node*> nodes_;
};

TEST_F(TimelineTest, PlayShowsTheFirstFrameAtOnce) {
  ASSERT_TRUE(timeline_->play("animation0", false));
  EXPECT_EQ(unit_->getPosition(), engine::Vec2(0, -300));
  EXPECT_EQ(timeline_->getCurrentFrame(), 0);
  EXPECT_TRUE(timeline_->isPlaying());
  EXPECT_EQ(timeline_->getCurrentAnimation(), "animation0");
  EXPECT_FLOAT_EQ(timeline_->getFrameRate(), 60);
}

TEST_F(TimelineTest, EventFiresOnItsFrameAndAnimationEndsOnce) {
  std::vector<std::string> ended;
  timeline_->setAnimationEndCallback([&](const std::string& name) { ended.push_back(name); });
  timeline_->play("animation0", false);
  // Stops one frame short of the event at 20, so that the next single tick must be the one that
  // raises it.
  frames(19);
  EXPECT_TRUE(events_.empty());
  frames(1);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0], std::make_pair(std::string("tapOk"), 20));
  EXPECT_EQ(nodes_[0], unit_);
  frames(10);
  EXPECT_FALSE(timeline_->isPlaying());
  EXPECT_EQ(timeline_->getCurrentFrame(), 30);
  EXPECT_EQ(ended, std::vector<std::string>{"animation0"});
  // Ticks well past the end show that a finished animation raises neither its event nor its end
  // callback again.
  frames(60);
  EXPECT_EQ(events_.size(), 1u);
  EXPECT_EQ(ended.size(), 1u);
  EXPECT_EQ(unit_->getPosition(), engine::Vec2(0, 0));
}

TEST_F(TimelineTest, KeyframesAreInterpolatedWithTheirEase) {
  timeline_->play("animation0", false);
  frames(15);
  // Frame 15 is half of 0-30, so y is -300 + 0.5 * 300 = -150. The scale key written as a plain 1
  // counts for both axes: x goes from 1 to 2 and gives 1.5, y goes from 1 to 3 and gives 2.
  EXPECT_NEAR(unit_->getPositionY(), -150, 1e-3);
  EXPECT_FLOAT_EQ(root_->getScaleX(), 1.5f);
  EXPECT_FLOAT_EQ(root_->getScaleY(), 2.0f);
  EXPECT_FLOAT_EQ(root_->findByPath("Sprite_Bg")->getRotation(), 0);  // a step key holds its value
  frames(15);
  EXPECT_FLOAT_EQ(root_->findByPath("Sprite_Bg")->getRotation(), 90);

  timeline_->play("animation1", false);
  frames(15);  // frame 55: half way, eased in (t squared) from 255 to 0
  // t is 15/30 = 0.5 and t squared is 0.25, so the opacity is 255 * 0.75 = 191.25, shown as 191.
  EXPECT_EQ(unit_->getOpacity(), 191);
  EXPECT_EQ(static_cast<engine::Sprite*>(unit_)->getContentSize(), engine::Size(120, 80));  // picture swapped
  EXPECT_TRUE(root_->findByPath("Sprite_Bg")->isVisible());
  // Moves from frame 55 to 60, where the key that hides the background takes effect.
  frames(5);
  EXPECT_FALSE(root_->findByPath("Sprite_Bg")->isVisible());
}

TEST_F(TimelineTest, LoopedAnimationRaisesItsEventsEveryPass) {
  timeline_->play("animation1", true);
  frames(30);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, "getEnd");
  // An event without a node in the layout is reported with the node that runs the timeline.
  EXPECT_EQ(nodes_[0], root_.get());
  EXPECT_TRUE(timeline_->isPlaying());
  frames(30);
  EXPECT_EQ(events_.size(), 2u);
  // A pass over 40-70 takes 30 ticks, with no extra tick for the wrap: 29 ticks into the third
  // pass the frame is 40 + 29 = 69.
  frames(29);
  EXPECT_EQ(events_.size(), 2u);
  EXPECT_EQ(timeline_->getCurrentFrame(), 69);
  frames(1);
  EXPECT_EQ(events_.size(), 3u);
}

// Frames are advanced by dt: a 1/30 s frame moves two timeline frames, and a long frame raises
// every event it skipped over.
TEST_F(TimelineTest, LargeStepsRaiseSkippedEvents) {
  timeline_->play("animation0", false);
  // Ten ticks of two frames each land on frame 20, exactly on the event.
  engine_.tick(10);
  EXPECT_EQ(events_.size(), 1u);
  EXPECT_EQ(timeline_->getCurrentFrame(), 20);
  timeline_->play("animation0", false);
  // Two seconds are 120 frames at 60 fps, far beyond frame 30, yet the single tick raises the
  // event once and ends the animation.
  engine::Director::instance().tick(2.0f);
  EXPECT_EQ(events_.size(), 2u);
  EXPECT_FALSE(timeline_->isPlaying());
}

TEST_F(TimelineTest, FrameRateComesFromTheFile) {
  content_.write("slow.csb", R"({"version": 1, "root": {},
      "timeline": {"fps": 10, "duration": 10, "animations": [{"name": "animation0", "start": 0, "end": 10}],
                   "events": [{"frame": 5, "name": "inEnd"}]}})");
  engine::Node* node = engine::LayoutReader::createNode("slow.csb");
  engine::Timeline* tl = engine::LayoutReader::createTimeline("slow.csb");
  ASSERT_NE(tl, nullptr);
  scene_->addChild(node);
  node->runAction(tl);
  std::vector<std::string> got;
  tl->setFrameEventCallback([&](const std::string& e, engine::Node*) { got.push_back(e); });
  tl->play("animation0", false);
  // At 10 fps, 0.4 s is frame 4, one short of the event; the next 0.1 s reaches frame 5.
  engine_.advance(0.4);
  EXPECT_TRUE(got.empty());
  engine_.advance(0.1);
  EXPECT_EQ(got, std::vector<std::string>{"inEnd"});
}

TEST_F(TimelineTest, CallbackMayRemoveTheNode) {
  // The removal happens while the timeline is in the middle of a step. The references in root_ and
  // timeline_ keep both objects alive for the checks below.
  timeline_->setFrameEventCallback([this](const std::string&, engine::Node*) { root_->removeFromParent(); });
  timeline_->play("animation0", false);
  frames(20);
  EXPECT_EQ(root_->getParent(), nullptr);
  frames(20);  // the timeline stopped with the node
  EXPECT_FALSE(timeline_->isPlaying());
}

TEST_F(TimelineTest, CallbackMayPlayTheNextAnimation) {
  std::vector<std::string> got;
  timeline_->setFrameEventCallback([&](const std::string& e, engine::Node*) {
    got.push_back(e);
    if (e == "tapOk") timeline_->play("animation1", false);
  });
  timeline_->play("animation0", false);
  frames(20);
  EXPECT_EQ(timeline_->getCurrentAnimation(), "animation1");
  // Starting an animation from inside the callback leaves the timeline on the new first frame, so
  // exactly 30 more ticks reach "getEnd" at 70.
  EXPECT_EQ(timeline_->getCurrentFrame(), 40);
  frames(30);
  EXPECT_EQ(got, (std::vector<std::string>{"tapOk", "getEnd"}));
}

TEST_F(TimelineTest, StopsWithItsNodeAndPausesWithIt) {
  timeline_->play("animation0", false);
  root_->pause();
  frames(25);
  EXPECT_TRUE(events_.empty());
  root_->resume();
  // The 25 paused ticks did not count: playback continues from frame 0, and 20 ticks are needed to
  // reach the event.
  frames(20);
  EXPECT_EQ(events_.size(), 1u);
  // Looped, so that reaching the last frame cannot be the reason why isPlaying() is false
  // afterwards.
  timeline_->play("animation0", true);
  root_->stopAllActions();
  frames(40);
  EXPECT_EQ(events_.size(), 1u);
  EXPECT_FALSE(timeline_->isPlaying());
}

TEST_F(TimelineTest, UnknownAnimationAndPausedFrames) {
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(timeline_->play("animation9", false));
  // Reading the captured text also ends the capture, so it can be fetched only once.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("animation9"), std::string::npos);
  EXPECT_TRUE(timeline_->hasAnimation("animation1"));
  EXPECT_FALSE(timeline_->hasAnimation("animation9"));
  // Shows the frame's values at once, without a tick, and the ticks that follow leave it there.
  timeline_->gotoFrameAndPause(15);
  EXPECT_NEAR(unit_->getPositionY(), -150, 1e-3);
  frames(10);
  EXPECT_EQ(timeline_->getCurrentFrame(), 15);
  EXPECT_FALSE(timeline_->isPlaying());
}

// A timeline's opacity track and a fade over the same frames show the same opacity on every frame:
// both go through the engine's one tween.
TEST(TimelineDataTest, AnOpacityTrackAndAFadeAgreeOnEveryFrame) {
  // The variable shares its name with the namespace. "engine::" still finds the namespace, because
  // a name before "::" is looked up only among namespaces, types and templates.
  EngineHarness engine;
  auto data = std::make_shared<engine::TimelineData>();
  // Matches the harness's default 1/30 s step, so one tick is one timeline frame.
  data->frameRate = 30;
  data->duration = 7;
  data->animations.push_back({"fade", 0, 7});
  engine::TimelineTrack track;
  // Resolved from the node that runs the timeline, here the scene, whose child gets this name
  // below.
  track.nodePath = "Faded";
  track.property = engine::TimelineProperty::Opacity;
  for (auto [frame, value] : {std::pair{0, 3.0f}, std::pair{7, 250.0f}}) {
    engine::Keyframe key;
    key.frame = frame;
    key.value = {value, 0};
    track.keyframes.push_back(key);
  }
  data->tracks.push_back(track);
  engine::Scene* scene = engine::Scene::create();
  engine.runScene(scene);
  engine::Node* byTimeline = engine::Node::create();
  byTimeline->setName("Faded");
  scene->addChild(byTimeline);
  engine::Node* byAction = engine::Node::create();
  scene->addChild(byAction);
  engine::Timeline* timeline = engine::Timeline::create(data);
  scene->runAction(timeline);
  timeline->play("fade", false);
  // FadeTo starts from the node's current opacity, so this has to equal the track's first key
  // before the action runs.
  byAction->setOpacity(3);
  byAction->runAction(engine::FadeTo::create(7.0f / 30, 250));
  // The steps are 247/7, about 35.29, so the values between the ends are fractional (frame 1 is
  // about 38.29) and a difference in rounding would show.
  for (int frame = 1; frame <= 7; ++frame) {
    engine.tick();
    EXPECT_EQ(byTimeline->getOpacity(), byAction->getOpacity()) << "frame " << frame;
  }
  EXPECT_EQ(byTimeline->getOpacity(), 250);
}

TEST(TimelineDataTest, TimelineRunsWithoutAFile) {
  EngineHarness engine;
  auto data = std::make_shared<engine::TimelineData>();
  data->duration = 4;
  data->animations.push_back({"animation0", 0, 4});
  data->events.push_back({0, "start", ""});
  data->events.push_back({4, "newEnd", ""});
  engine::Scene* scene = engine::Scene::create();
  engine.runScene(scene);
  engine::Timeline* tl = engine::Timeline::create(data);
  scene->runAction(tl);
  std::vector<std::string> got;
  tl->setFrameEventCallback([&](const std::string& e, engine::Node*) { got.push_back(e); });
  tl->play("animation0", true);
  // Two passes of four frames: tick 1 raises "start", and ticks 4 and 8 each raise "newEnd"
  // followed by "start", five events in all.
  for (int i = 0; i < 8; ++i) engine::Director::instance().tick(1.0f / 60);
  // Frame 0's event on the first step; the last frame's event and the first frame's again at the wrap.
  EXPECT_EQ(got, (std::vector<std::string>{"start", "newEnd", "start", "newEnd", "start"}));
}

}  // namespace
