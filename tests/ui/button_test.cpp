/*
 * Drives an engine button with simulated touches and checks when it clicks, which touches it keeps
 * from others and which picture it draws. The fixture puts one named button into a running scene
 * and attaches two listeners, one counting clicks and one recording the raw touch events. The
 * tests then press, move and release through the harness at world positions and read those two
 * records. Further tests clip the button with a panel, remove it inside its own handler, render it
 * to a recording renderer and load its picture from an atlas.
 */
#include "engine/button.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/content_folder.h"
#include "engine/atlas.h"
#include "engine/director.h"
#include "engine/panel.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "support/harness.h"

namespace {

using velmora::testing::atlasPlist;
using velmora::testing::ContentFolder;
using velmora::testing::EngineHarness;
using engine::Vec2;

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The files must exist before the button is created, since create returns null for a picture
    // it cannot find.
    content_.writePicture("btn.png", 100, 50);
    content_.writePicture("btn_on.png", 100, 50);
    scene_ = engine::Scene::create();
    engine_.runScene(scene_);
    button_ = engine::Button::create("btn.png", "btn_on.png");
    ASSERT_NE(button_, nullptr);
    button_->setPosition(200, 300);  // centred: covers x 150..250, y 275..325
    // The name is what engine_.touch("Button_Close") looks the button up by.
    button_->setName("Button_Close");
    button_->addClickEventListener([this](engine::Button*) { ++clicks_; });
    button_->addTouchEventListener([this](engine::Button*, engine::ButtonTouchEvent e) { events_.push_back(e); });
    scene_->addChild(button_);
  }

  EngineHarness engine_;
  ContentFolder content_;
  // Borrowed pointers: the running scene keeps the scene and its child alive, and the fixture does
  // not release them.
  engine::Scene* scene_ = nullptr;
  engine::Button* button_ = nullptr;
  int clicks_ = 0;
  std::vector<engine::ButtonTouchEvent> events_;
};

TEST_F(ButtonTest, ClicksOnReleaseInside) {
  EXPECT_EQ(button_->getContentSize(), engine::Size(100, 50));
  engine_.press({200, 300});
  EXPECT_EQ(clicks_, 0);
  EXPECT_TRUE(button_->isHighlighted());
  // The release point differs from the press point but still lies within x 150..250 and y
  // 275..325, so the finger need not stay still for a click.
  engine_.release({240, 320});
  EXPECT_EQ(clicks_, 1);
  EXPECT_FALSE(button_->isHighlighted());
  EXPECT_EQ(events_, (std::vector{engine::ButtonTouchEvent::Began, engine::ButtonTouchEvent::Ended}));
  engine_.touch("Button_Close");
  EXPECT_EQ(clicks_, 2);
}

// One touch path and the number of clicks it should give. The label becomes part of the test's
// name, so it has to be unique and made of letters, digits or underscores.
struct Gesture {
  const char* label;
  std::vector<Vec2> path;  // press at the first point, move through the middle ones, release at the last
  int clicks;
};
// googletest finds this overload through the argument's type and prints the label instead of the
// raw bytes of the struct.
void PrintTo(const Gesture& c, std::ostream* os) { *os << c.label; }

class ButtonGestureTest : public ButtonTest, public ::testing::WithParamInterface<Gesture> {};

TEST_P(ButtonGestureTest, ClicksOnlyForAPressAndReleaseInside) {
  const Gesture& g = GetParam();
  engine_.press(g.path.front());
  // Stops before the last point, which belongs to the release. A path of two points gives no move
  // at all, as 1 + 1 < 2 is false.
  for (std::size_t i = 1; i + 1 < g.path.size(); ++i) engine_.move(g.path[i]);
  engine_.release(g.path.back());
  EXPECT_EQ(clicks_, g.clicks);
}

// Only the two ends of the path count, so sliding out to y 400 and back still clicks. The edges
// belong to the button: (150, 275) and (250, 325) are inside, while x 149 is out.
INSTANTIATE_TEST_SUITE_P(
    Gestures, ButtonGestureTest,
    ::testing::Values(Gesture{"PressOutsideReleaseInside", {{100, 300}, {200, 300}}, 0},
                      Gesture{"PressInsideReleaseOutside", {{200, 300}, {200, 400}}, 0},
                      Gesture{"SlideOutAndBack", {{200, 300}, {200, 400}, {210, 310}}, 1},
                      Gesture{"OnTheEdge", {{150, 275}, {250, 325}}, 1},
                      Gesture{"JustOutside", {{149, 300}, {149, 300}}, 0}),
    [](const auto& p) { return std::string(p.param.label); });

TEST_F(ButtonTest, TakesNoTouchWhenSwitchedOff) {
  struct Case {
    const char* label;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*apply)(engine::Button*);
  };
  const Case cases[] = {
      {"touch disabled", [](engine::Button* b) { b->setTouchEnabled(false); }},
      {"disabled", [](engine::Button* b) { b->setEnabled(false); }},
      {"hidden", [](engine::Button* b) { b->setVisible(false); }},
      {"parent hidden", [](engine::Button* b) { b->getParent()->setVisible(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.apply(button_);
    engine_.press({200, 300});
    engine_.release({200, 300});
    EXPECT_EQ(clicks_, 0);
    // No Began either: a button that is switched off does not take the press, rather than taking
    // it and holding back the click.
    EXPECT_TRUE(events_.empty());
    // Undoes all four switches whichever case ran, since the next case must fail for its own
    // reason only. The scene is the button's parent, so showing it reverts "parent hidden".
    button_->setTouchEnabled(true);
    button_->setEnabled(true);
    button_->setVisible(true);
    scene_->setVisible(true);
  }
  // Shows that the button works again, so the zeros above came from the switches and not from a
  // tap that missed.
  engine_.press({200, 300});
  engine_.release({200, 300});
  EXPECT_EQ(clicks_, 1);
}

// The press is taken while touch is still on, so the button has to look at its state again on
// release.
TEST_F(ButtonTest, TouchTurnedOffDuringThePressGivesNoClick) {
  engine_.press({200, 300});
  button_->setTouchEnabled(false);
  engine_.release({200, 300});
  EXPECT_EQ(clicks_, 0);
}

TEST_F(ButtonTest, SwallowsTheTouchesItTakes) {
  int below = 0;
  auto* listener = engine::TouchListener::create();
  listener->onTouchBegan = [&](engine::Touch*) {
    ++below;
    return true;
  };
  // With fixed priority 1 the listener comes after the button in the scene, so it sees only what
  // the button leaves: the press at (500, 500), not the one at (200, 300).
  engine::Director::instance().getTouchDispatcher().addListenerWithFixedPriority(listener, 1);
  engine_.press({200, 300});
  engine_.release({200, 300});
  EXPECT_EQ(below, 0);
  engine_.press({500, 500});
  engine_.release({500, 500});
  EXPECT_EQ(below, 1);
}

TEST_F(ButtonTest, ClippedPartsTakeNoTouch) {
  engine::Panel* panel = engine::Panel::create({220, 1000}, true);
  scene_->addChild(panel);
  // The extra reference keeps the button alive between leaving the scene and joining the panel. It
  // is given back once the panel holds its own.
  button_->retain();
  button_->removeFromParentAndCleanup(false);
  panel->addChild(button_);
  button_->release();
  // This replaces the handler from SetUp instead of joining it; with both in place one tap would
  // count 2.
  button_->addClickEventListener([this](engine::Button*) { ++clicks_; });
  engine_.touch(Vec2(240, 300));  // on the button, outside the panel's clip
  EXPECT_EQ(clicks_, 0);
  engine_.touch(Vec2(200, 300));
  EXPECT_EQ(clicks_, 1);
}

// The button leaves its parent while its own touch is being handled, so the engine must keep it
// usable until the handler returns. After that button_ may dangle, which is why the test goes on
// with positions only.
TEST_F(ButtonTest, ClickHandlerMayRemoveTheButton) {
  button_->addClickEventListener([this](engine::Button* b) {
    ++clicks_;
    b->removeFromParent();
  });
  engine_.touch(Vec2(200, 300));
  engine_.touch(Vec2(200, 300));
  EXPECT_EQ(clicks_, 1);
}

// Records the texture of every drawn quad.
struct RecordingRenderer : engine::Renderer {
  void beginFrame(engine::Color4B) override {}
  void endFrame() override {}
  void drawQuad(const engine::QuadDraw& q, const engine::RenderState&) override { textures.push_back(q.texture); }
  void drawRect(const engine::Rect&, engine::Color4B, const engine::RenderState&) override {}
  void pushClip(const engine::Rect&) override {}
  void popClip() override {}
  std::vector<const engine::Texture*> textures;
};

// Each frame adds one quad, so three frames give three entries. The pressed picture is drawn in
// place of the normal one, not on top of it.
TEST_F(ButtonTest, ShowsThePressedPictureWhileHeld) {
  RecordingRenderer r;
  engine::renderScene(scene_, r);
  engine_.press({200, 300});
  engine::renderScene(scene_, r);
  engine_.release({200, 300});
  engine::renderScene(scene_, r);
  ASSERT_EQ(r.textures.size(), 3u);
  EXPECT_EQ(r.textures[0], button_->getNormalPicture()->getTexture());
  EXPECT_EQ(r.textures[1], button_->getPressedPicture()->getTexture());
  EXPECT_EQ(r.textures[2], r.textures[0]);
}

TEST_F(ButtonTest, PicturesFromAtlasFrames) {
  content_.writePicture("menu.png", 64, 64);
  content_.write("menu.plist", atlasPlist("menu.png", {{"csb2/menu/push_on_btn.png", 0, 0, 40, 20}}));
  // The atlas has to be loaded first, because frames are looked up by name among the loaded ones.
  ASSERT_TRUE(engine::loadAtlas("menu.plist"));
  EXPECT_TRUE(button_->loadTextureNormal("csb2/menu/push_on_btn.png", engine::PictureSource::AtlasFrame));
  EXPECT_EQ(button_->getContentSize(), engine::Size(40, 20));
  ::testing::internal::CaptureStderr();
  // btn.png exists as a file but not as a frame, and there is no fallback from one source to the
  // other. The failed load names the picture on stderr and leaves the old one and its 40 by 20
  // size in place.
  EXPECT_FALSE(button_->loadTextureNormal("btn.png", engine::PictureSource::AtlasFrame));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("btn.png"), std::string::npos);
  EXPECT_EQ(button_->getContentSize(), engine::Size(40, 20));
  EXPECT_EQ(engine::Button::create("none.png"), nullptr);
}

}  // namespace
