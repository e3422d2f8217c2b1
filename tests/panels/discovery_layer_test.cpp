// The discovery panel: the unit it announces, its announcement and idle loop with the frame events,
// the tutorial's second step, the back button (also before "logoEnd" at step 1), the share buttons
// with their screen capture, and a capture that arrives after the panel has gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/button.h"
#include "engine/capture.h"
#include "engine/files.h"
#include "engine/jni.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "field/NaviLayer.h"
#include "panels/DiscoveryLayer.h"
#include "panels/panel_fixture.h"

namespace {

struct RecordingDiscoveryDelegate : DiscoveryLayerDelegate {
  void discoveryLayerClose() override {
    ++closes;
    if (panel) stillOnScreen = panel->getParent() != nullptr;
  }
  int closes = 0;
  DiscoveryLayer* panel = nullptr;
  bool stillOnScreen = false;
};

// A dialog the panel asked the Java side for: the method and the text it was given.
struct Dialog {
  std::string method, text;
};

class DiscoveryLayerTest : public PanelTest {
 protected:
  explicit DiscoveryLayerTest(engine::Size frame = {640, 960}) : PanelTest(frame) {}
  void SetUp() override {
    PanelTest::SetUp();
    GameData::getInstance()->setTutoStep(15);
    observer = engine::jni::addCallObserver([this](const engine::jni::CallRecord& call) {
      if (call.method != "facebook" && call.method != "tweet") return;
      const auto* text = call.args.empty() ? nullptr : std::get_if<std::string>(&call.args[0].value());
      dialogs.push_back({call.method, text ? *text : ""});
    });
  }
  void TearDown() override {
    engine::jni::removeCallObserver(observer);
    // No capture may outlive the test: serve what is left with a failing frame.
    engine::ScreenCapture::instance().frameDrawn([](int&, int&, std::vector<std::uint8_t>&) { return false; });
    engine::ScreenCapture::instance().waitForWriters();
    engine::Director::instance().getTaskQueue().runPending();
    GameData::getInstance()->setTutoStep(15);
    PanelTest::TearDown();
  }

  DiscoveryLayer* open(int kind = 7, DiscoveryLayerDelegate* delegate = nullptr) {
    DiscoveryLayer* panel = DiscoveryLayer::create();
    EXPECT_NE(panel, nullptr);
    EXPECT_NE(panel->getRootNode(), nullptr);
    panel->setDelegate(delegate);
    panel->setGrowType(kind);
    panel->setUnitName("みけネコ");
    panel->setUnitExplain("白・黒・茶の三色の毛をもつネコ。気が強く、畑のネコたちのまとめ役。");
    h.scene()->addChild(panel);
    h.tick();
    return panel;
  }

  static engine::Node* node(DiscoveryLayer* panel, const std::string& path) {
    engine::Node* n = panel->getRootNode()->findByPath(path);
    EXPECT_NE(n, nullptr) << path;
    return n;
  }
  // Runs the announcement until its idle loop has started.
  void playToLogoEnd(DiscoveryLayer* panel) {
    for (int i = 0; i < 120 && panel->getTimeline()->getCurrentAnimation() != "animation1"; ++i) h.tick();
    ASSERT_EQ(panel->getTimeline()->getCurrentAnimation(), "animation1");
  }
  void press(DiscoveryLayer* panel, const std::string& button) { h.touch(h.centreOf(node(panel, button))); }

  // Serves the pending captures with a 2 x 2 frame (or a frame that cannot be read) and delivers
  // their reports the way the next frames do.
  void deliverCapture(bool readable = true) {
    engine::ScreenCapture::instance().frameDrawn([readable](int& w, int& hgt, std::vector<std::uint8_t>& rgba) {
      w = hgt = 2;
      rgba.assign(16, 200);
      return readable;
    });
    engine::ScreenCapture::instance().waitForWriters();
    h.tick();
  }

  int observer = -1;
  std::vector<Dialog> dialogs;
};

TEST_F(DiscoveryLayerTest, ShowsTheKindsLargePictureNumberNameAndExplanation) {
  DiscoveryLayer* panel = open(7);
  auto* unit = dynamic_cast<engine::Sprite*>(node(panel, "Sprite_Unit"));
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(unit->getTexture(), nullptr);
  EXPECT_EQ(unit->getTexture()->getKey(), "csb2/obj/l/07.png");
  auto* name = dynamic_cast<engine::Text*>(node(panel, "Sprite_Name_Win/Text_Name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->getString(), "No.7\u3000みけネコ");  // full stop, then the ideographic space
  auto* info = dynamic_cast<engine::Text*>(node(panel, "Sprite_Info_Win/Text_Info"));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->getString(), panel->getUnitExplain());
  EXPECT_GT(info->getLineCount(), 1) << "the explanation is broken to fit its window";
  EXPECT_LE(info->getContentSize().width, node(panel, "Sprite_Info_Win")->getContentSize().width);
  EXPECT_EQ(panel->getRootNode()->getPosition(), engine::Vec2(visible().width / 2, visible().height / 2));
}

// The announcement plays once; "newEnd" comes before "logoEnd", which starts the idle loop.
TEST_F(DiscoveryLayerTest, AnnouncementEndsInTheIdleLoop) {
  DiscoveryLayer* panel = open();
  engine::Timeline* timeline = panel->getTimeline();
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(timeline->getCurrentAnimation(), "animation0");
  EXPECT_FALSE(timeline->isLooping());
  std::vector<std::string> events;
  for (const auto& e : timeline->getData().events) events.push_back(e.name);
  EXPECT_EQ(events, (std::vector<std::string>{"newEnd", "logoEnd"}));
  playToLogoEnd(panel);
  EXPECT_TRUE(timeline->isLooping());
  EXPECT_TRUE(node(panel, "Button_Back")->isVisible());
  EXPECT_EQ(GameData::getInstance()->getTutoStep(), 15) << "no tutorial step after the tutorial";
}

TEST_F(DiscoveryLayerTest, ModalWhileOpen) {
  DiscoveryLayer* panel = open();
  playToLogoEnd(panel);
  h.touch(engine::Vec2(visible().width / 2, visible().height / 2));
  h.touch(engine::Vec2(20, 20));
  EXPECT_EQ(screenHeard(), 0);
}

// Back tells the delegate while the panel is still there, then removes it; no sound.
TEST_F(DiscoveryLayerTest, BackReportsAndRemovesThePanel) {
  for (bool withDelegate : {true, false}) {
    SCOPED_TRACE(withDelegate);
    RecordingDiscoveryDelegate delegate;
    engine::RefPtr<DiscoveryLayer> held(open(7, withDelegate ? &delegate : nullptr));  // to look at it once gone
    DiscoveryLayer* panel = held.get();
    delegate.panel = panel;
    playToLogoEnd(panel);
    const std::size_t sounds = sound->plays().size();
    press(panel, "Button_Back");
    EXPECT_EQ(delegate.closes, withDelegate ? 1 : 0);
    EXPECT_EQ(delegate.stillOnScreen, withDelegate);
    EXPECT_EQ(panel->getParent(), nullptr);
    EXPECT_EQ(sound->plays().size(), sounds);
  }
}

// Step 1: the guide of step 2 comes at "logoEnd", not when the panel opens; back waits for it
// (pressed earlier it would leave the tutorial without its guide); closing the guide shows the
// pointer on the back button, which then closes the panel.
TEST_F(DiscoveryLayerTest, TutorialStepOneWaitsForLogoEnd) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(1);
  RecordingDiscoveryDelegate delegate;
  engine::RefPtr<DiscoveryLayer> held(open(1, &delegate));  // to look at it once it has gone
  DiscoveryLayer* panel = held.get();
  EXPECT_EQ(data->getTutoStep(), 1);

  // Back once it shows, before "logoEnd".
  for (int i = 0; i < 60 && !node(panel, "Button_Back")->isVisible(); ++i) h.tick();
  ASSERT_EQ(panel->getTimeline()->getCurrentAnimation(), "animation0");
  press(panel, "Button_Back");
  ASSERT_EQ(panel->getTimeline()->getCurrentAnimation(), "animation0");
  EXPECT_EQ(delegate.closes, 0);
  ASSERT_NE(panel->getParent(), nullptr) << "back before logoEnd at step 1 must wait";

  playToLogoEnd(panel);
  EXPECT_EQ(data->getTutoStep(), 2);
  engine::RefPtr<NaviLayer> guide;  // held, to look at it once it has gone
  for (const auto& child : panel->getChildren())
    if (auto* g = dynamic_cast<NaviLayer*>(child.get())) guide = engine::RefPtr<NaviLayer>(g);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->getDelegate(), panel);
  EXPECT_EQ(panel->getPointer(), nullptr);

  h.touch(engine::Vec2(visible().width / 2, 100));  // the guide's one page
  ASSERT_EQ(guide->getParent(), nullptr);
  engine::Sprite* pointer = panel->getPointer();
  ASSERT_NE(pointer, nullptr);
  engine::Node* back = node(panel, "Button_Back");
  // Placed on the button when the guide closed, a frame ago; bobbing since.
  const engine::Vec2 onButton = panel->getRootNode()->convertToWorldSpace(back->getPosition());
  EXPECT_FLOAT_EQ(pointer->getPosition().x, onButton.x);
  EXPECT_NEAR(pointer->getPosition().y, onButton.y, 0.5f);
  EXPECT_EQ(pointer->getAnchorPoint(), engine::Vec2(0, 1));
  EXPECT_FLOAT_EQ(pointer->getGlobalZOrder(), 999);
  h.advance(1.0);
  EXPECT_NEAR(pointer->getPosition().y, onButton.y + 10, 0.5f) << "the pointer bobs";

  press(panel, "Button_Back");
  EXPECT_EQ(delegate.closes, 1);
  EXPECT_EQ(panel->getParent(), nullptr);
}

// Both share buttons capture the screen and send the same text; only the dialog differs.
TEST_F(DiscoveryLayerTest, ShareButtonsCaptureThenOpenTheirDialog) {
  struct Case {
    const char* button;
    const char* method;
  };
  for (const Case& c : {Case{"Button_Facebook", "facebook"}, Case{"Button_Twitter", "tweet"}}) {
    SCOPED_TRACE(c.button);
    dialogs.clear();
    DiscoveryLayer* panel = open();
    playToLogoEnd(panel);
    const std::size_t before = sound->plays().size();
    press(panel, c.button);
    ASSERT_EQ(sound->plays().size(), before + 1);
    EXPECT_EQ(sound->plays().back().path, AudioManager::getSePath(AudioManager::SE_01));
    EXPECT_TRUE(dialogs.empty()) << "the dialog waits for the capture";
    ASSERT_EQ(engine::ScreenCapture::instance().queued(), 1u);
    deliverCapture();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].method, c.method);
    EXPECT_EQ(dialogs[0].text, DiscoveryLayer::shareMessage());
    EXPECT_TRUE(std::filesystem::exists(engine::Files::instance().getWritablePath() + "screenshot.png"));
    panel->removeFromParent();
  }
  const std::string message = DiscoveryLayer::shareMessage();
  EXPECT_EQ(message.rfind("新種のねこを発見したよ\n【Velmora】\nDL（iOS/Android）\n", 0), 0u);
  EXPECT_NE(message.back(), '\n');
}

TEST_F(DiscoveryLayerTest, ShareButtonsAreSilentDuringTheTutorialAndAfterAFailedCapture) {
  GameData::getInstance()->setTutoStep(5);
  DiscoveryLayer* panel = open();
  playToLogoEnd(panel);
  const std::size_t before = sound->plays().size();
  press(panel, "Button_Facebook");
  press(panel, "Button_Twitter");
  EXPECT_EQ(sound->plays().size(), before);
  EXPECT_EQ(engine::ScreenCapture::instance().queued(), 0u);

  GameData::getInstance()->setTutoStep(15);
  press(panel, "Button_Twitter");
  deliverCapture(false);
  EXPECT_TRUE(dialogs.empty());
}

// The capture reports in a later frame; by then the panel may have been closed. It must not open
// a dialog for a panel that is gone.
TEST_F(DiscoveryLayerTest, CaptureArrivingAfterThePanelClosedOpensNoDialog) {
  DiscoveryLayer* panel = open();
  playToLogoEnd(panel);
  press(panel, "Button_Facebook");
  press(panel, "Button_Back");
  ASSERT_EQ(panel->getParent(), nullptr);
  h.tick(2);  // the panel would be released at the end of a frame if nothing held it
  deliverCapture();
  EXPECT_TRUE(dialogs.empty());
}

// The guide of step 2 talks about the cat just pulled and its entry in the book: on every screen
// shape it leaves the cat and its name plate in view, and stays on the screen.
class DiscoveryGuideShapes : public DiscoveryLayerTest, public ::testing::WithParamInterface<engine::Size> {
 protected:
  DiscoveryGuideShapes() : DiscoveryLayerTest(GetParam()) {}
};

TEST_P(DiscoveryGuideShapes, TheGuideLeavesTheCatAndItsNameInView) {
  GameData::getInstance()->setTutoStep(1);
  DiscoveryLayer* panel = open(1);
  playToLogoEnd(panel);
  NaviLayer* guide = nullptr;
  for (const auto& child : panel->getChildren())
    if (auto* g = dynamic_cast<NaviLayer*>(child.get())) guide = g;
  ASSERT_NE(guide, nullptr);
  const engine::Rect box = guide->getGuideBox();
  for (const char* shown : {"Sprite_Unit", "Sprite_Name_Win"}) {
    SCOPED_TRACE(shown);
    const engine::Rect area = node(panel, shown)->getWorldBoundingBox();
    EXPECT_FALSE(box.intersectsRect(area))
        << "guide " << box.minY() << " to " << box.maxY() << ", " << area.minY() << " to " << area.maxY();
  }
  EXPECT_GE(box.minY(), 0);
  EXPECT_LE(box.maxY(), visible().height);
}

INSTANTIATE_TEST_SUITE_P(Shapes, DiscoveryGuideShapes, ::testing::ValuesIn(velmora::testing::kScreenShapes),
                         velmora::testing::screenShapeName);

}  // namespace
