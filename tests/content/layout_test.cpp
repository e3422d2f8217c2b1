/*
 * Checks how a JSON layout file becomes a tree of nodes: the properties each node receives, what
 * gets drawn, how percent values follow a change of size, and how faults are reported. LayoutTest
 * writes one realistic screen with its pictures, atlas and font, and most tests build their tree
 * from it with LayoutReader::createNode. Size changes on the root then place the children again,
 * or Layout::apply does it on request. A faulty file gives a null node and a message on stderr
 * that names the file, so those tests capture stderr around the call.
 */
#include "engine/layout.h"

#include <gtest/gtest.h>

#include "support/content_folder.h"
#include "engine/atlas.h"
#include "engine/button.h"
#include "engine/panel.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "support/harness.h"

namespace {

using velmora::testing::atlasPlist;
using velmora::testing::ContentFolder;
using velmora::testing::EngineHarness;

// A field-like screen: a full-size background holding slots, a header pinned to the top, a
// percent-sized panel with a percent-placed child, and a button and a text.
const char* kMainLayer = R"({
  "version": 1,
  "root": {
    "type": "node", "name": "MainLayer", "size": {"width": 640, "height": 960},
    "children": [
      {"type": "sprite", "name": "Sprite_Bg", "picture": "csb2/main/bg.png",
       "position": {"x": "50%", "y": "50%"},
       "children": [
         {"type": "sprite", "name": "Sprite_Mad_1", "picture": "csb2/main/mad.png", "tag": 1,
          "position": {"x": 100, "y": 200}},
         {"type": "sprite", "name": "Sprite_Mad_21", "picture": "csb2/main/mad.png", "tag": 21,
          "position": {"x": 300, "y": 400}, "anchor": {"x": 0, "y": 1}, "scale": {"x": 2, "y": 0.5},
          "rotation": 30, "opacity": 128, "visible": false, "z": 3, "color": "#FF8000"}
       ]},
      {"type": "node", "name": "Node_Header", "position": {"x": "50%", "y": "100%"}},
      {"type": "panel", "name": "Panel_Wall", "clip": true, "size": {"width": "100%", "height": "50%"},
       "position": {"x": 0, "y": 40},
       "children": [
         {"type": "node", "name": "Node_Centre", "position": {"x": "50%", "y": "50%"},
          "size": {"width": "10%", "height": 5}}
       ]},
      {"type": "button", "name": "Button_Navi", "picture": "csb2/main/navi_btn.png",
       "pressed": "csb2/main/navi_btn_on.png", "position": {"x": 600, "y": 40}, "touchEnabled": false},
      {"type": "text", "name": "Text_Navi", "text": "x1.0", "font": "fonts/test.ttf", "fontSize": 24,
       "textColor": "#102030", "outline": {"width": 2, "color": "#000000FF"}, "align": "center",
       "lineWidth": 300, "position": {"x": 600, "y": 90}}
    ]
  }
})";

class LayoutTest : public ::testing::Test {
 protected:
  // The order matters: the sheet and its list must be on disk before loadAtlas reads them, and the
  // atlas must be loaded before a layout is built, because the two button pictures exist only as
  // frames. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    content_.writePicture("csb2/main/bg.png", 640, 1136);
    content_.writePicture("csb2/main/mad.png", 80, 60);
    content_.writePicture("csb2/main/MainPlist.png", 128, 128);
    content_.write("csb2/main/MainPlist.plist",
                   atlasPlist("csb2/main/MainPlist.png",
                              {{"csb2/main/navi_btn.png", 0, 0, 90, 50}, {"csb2/main/navi_btn_on.png", 0, 50, 90, 50}}));
    content_.copyIn(VELMORA_TEST_FONT, "fonts/test.ttf");
    content_.write("csb2/main/MainLayer.csb", kMainLayer);
    ASSERT_TRUE(engine::loadAtlas("csb2/main/MainPlist.plist"));
  }

  EngineHarness engine_;
  ContentFolder content_;
};

TEST_F(LayoutTest, BuildsTheTreeWithEveryProperty) {
  engine::Node* root = engine::LayoutReader::createNode("csb2/main/MainLayer.csb");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->getName(), "MainLayer");
  EXPECT_EQ(root->getContentSize(), engine::Size(640, 960));

  // Paths start below the node they are asked of, so the root's own name is left out.
  engine::Node* mad = root->findByPath("Sprite_Bg/Sprite_Mad_21");
  ASSERT_NE(mad, nullptr);
  EXPECT_NE(dynamic_cast<engine::Sprite*>(mad), nullptr);
  EXPECT_EQ(mad->getTag(), 21);
  EXPECT_EQ(mad->getPosition(), engine::Vec2(300, 400));
  EXPECT_EQ(mad->getAnchorPoint(), engine::Vec2(0, 1));
  EXPECT_FLOAT_EQ(mad->getScaleX(), 2);
  EXPECT_FLOAT_EQ(mad->getScaleY(), 0.5f);
  EXPECT_FLOAT_EQ(mad->getRotation(), 30);
  EXPECT_EQ(mad->getOpacity(), 128);
  EXPECT_FALSE(mad->isVisible());
  EXPECT_EQ(mad->getLocalZOrder(), 3);
  EXPECT_EQ(mad->getColor(), (engine::Color3B{255, 128, 0}));
  // The content size is the picture's own 80 by 60; the scale of 2 and 0.5 does not change it.
  EXPECT_EQ(mad->getContentSize(), engine::Size(80, 60));
  EXPECT_EQ(root->getChildByName("Sprite_Bg")->getChildByTag(1)->getName(), "Sprite_Mad_1");
  // Sprite_Mad_2 is only the beginning of Sprite_Mad_21, so names must match in full.
  EXPECT_EQ(root->findByPath("Sprite_Bg/Sprite_Mad_2"), nullptr);

  auto* button = root->find<engine::Button>("Button_Navi");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->getContentSize(), engine::Size(90, 50));
  EXPECT_FALSE(button->isTouchEnabled());
  EXPECT_EQ(button->getPressedPicture(),
            engine::SpriteFrameCache::instance().getSpriteFrameByName("csb2/main/navi_btn_on.png"));

  auto* text = root->find<engine::Text>("Text_Navi");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->getString(), "x1.0");
  EXPECT_TRUE(text->hasFont());
  // The width comes from the font's own measures, so only a lower bound is checked.
  EXPECT_GT(text->getContentSize().width, 24);
  // A colour of six digits has no alpha part and becomes fully opaque.
  EXPECT_EQ(text->getTextColor(), (engine::Color4B{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(text->getOutlineWidth(), 2);
  EXPECT_EQ(text->getAlignment(), engine::TextAlignment::Center);
  EXPECT_EQ(text->getMaxLineWidth(), 300);

  auto* wall = root->find<engine::Panel>("Panel_Wall");
  ASSERT_NE(wall, nullptr);
  EXPECT_TRUE(wall->isClippingEnabled());
}

TEST_F(LayoutTest, DrawsEveryVisiblePictureAndClipsThePanel) {
  engine::Scene* scene = engine::Scene::create();
  engine_.runScene(scene);
  engine::Node* root = engine::LayoutReader::createNode("csb2/main/MainLayer.csb");
  ASSERT_NE(root, nullptr);
  scene->addChild(root);
  // Counts draw calls without needing a window. The text adds one quad for its whole string, not
  // one per letter, while the plain nodes and the panel add none.
  engine::NullRenderer r;
  engine::renderScene(scene, r);
  EXPECT_EQ(r.quads, 4);  // background, one slot (the other is hidden), button, text
  EXPECT_EQ(r.clips, 1);
}

// One root size with the positions and sizes expected from it. The table fills the members by
// position, so their order here must match the rows.
struct VisibleSize {
  engine::Size size;
  engine::Vec2 background, header, centre;
  engine::Size wall, centreSize;
};
void PrintTo(const VisibleSize& v, std::ostream* os) { *os << v.size.width << "x" << v.size.height; }

class RelativeLayoutTest : public LayoutTest, public ::testing::WithParamInterface<VisibleSize> {};

// The root is given the visible size, and percent-placed children follow; absolute ones stay.
TEST_P(RelativeLayoutTest, PercentChildrenFollowTheRootSize) {
  const VisibleSize& v = GetParam();
  engine::Node* root = engine::LayoutReader::createNode("csb2/main/MainLayer.csb");
  ASSERT_NE(root, nullptr);
  // Resized away and back, so a second pass must place everything again.
  root->setContentSize({100, 100});
  root->setContentSize(v.size);
  EXPECT_EQ(root->getChildByName("Sprite_Bg")->getPosition(), v.background);
  EXPECT_EQ(root->getChildByName("Node_Header")->getPosition(), v.header);
  EXPECT_EQ(root->findByPath("Panel_Wall")->getContentSize(), v.wall);
  EXPECT_EQ(root->findByPath("Panel_Wall")->getPosition(), engine::Vec2(0, 40));
  // The child's percentages refer to the panel and not to the root, so the panel must have its new
  // size before the child is placed.
  EXPECT_EQ(root->findByPath("Panel_Wall/Node_Centre")->getPosition(), v.centre);
  EXPECT_EQ(root->findByPath("Panel_Wall/Node_Centre")->getContentSize(), v.centreSize);
  EXPECT_EQ(root->findByPath("Sprite_Bg/Sprite_Mad_1")->getPosition(), engine::Vec2(100, 200));
  EXPECT_EQ(root->getChildByName("Button_Navi")->getPosition(), engine::Vec2(600, 40));
}

// In the second row the root is 1386 high, so the background sits at 693 and the panel is 693
// high. The panel's child then sits at 693 / 2 = 346.5. Its width is 10% of 640 = 64, and its
// height stays 5 because that is a plain number.
INSTANTIATE_TEST_SUITE_P(
    VisibleSizes, RelativeLayoutTest,
    ::testing::Values(VisibleSize{{640, 960}, {320, 480}, {320, 960}, {320, 240}, {640, 480}, {64, 5}},
                      VisibleSize{{640, 1386}, {320, 693}, {320, 1386}, {320, 346.5f}, {640, 693}, {64, 5}}));

TEST_F(LayoutTest, ApplyPlacesChildrenOfAnyRoot) {
  content_.write("sprite_root.csb", R"({"version": 1, "root": {"type": "sprite", "picture": "csb2/main/mad.png",
      "children": [{"type": "node", "name": "Node_Corner", "position": {"x": "100%", "y": "100%"}}]}})");
  engine::Node* root = engine::LayoutReader::createNode("sprite_root.csb");
  ASSERT_NE(root, nullptr);
  // The sprite root takes its size from its 80 by 60 picture, so 100% on both axes is (80, 60) as
  // soon as the tree is built.
  EXPECT_EQ(root->getChildByName("Node_Corner")->getPosition(), engine::Vec2(80, 60));
  // A sprite root does not re-lay by itself; the explicit pass does.
  root->setContentSize({200, 100});
  engine::Layout::apply(root);
  EXPECT_EQ(root->getChildByName("Node_Corner")->getPosition(), engine::Vec2(200, 100));
}

struct BadLayout {
  const char* label;
  const char* root;      // the "root" member, or a whole file when `whole` is set
  bool whole;
  const char* expected;  // part of the logged message (the node path or the fault)
};
void PrintTo(const BadLayout& c, std::ostream* os) { *os << c.label; }

// Inherits the screen from LayoutTest, so pictures and fonts that the faulty layouts don't mention
// are present and can't be the cause.
class BadLayoutTest : public LayoutTest, public ::testing::WithParamInterface<BadLayout> {};

TEST_F(LayoutTest, DeeplyNestedNodesAreRefusedWithoutExhaustingTheStack) {
  std::string root;
  // Each round opens an object and an array, so 50000 nodes make 100000 JSON levels. The expected
  // message starts with "bad JSON", which shows that the parser refuses the text before a node is
  // made from it.
  for (int i = 0; i < 50000; ++i) root += R"({"children": [)";
  root += "{}";
  for (int i = 0; i < 50000; ++i) root += "]}";
  content_.write("deep.csb", std::string(R"({"version": 1, "root": )") + root + "}");
  ::testing::internal::CaptureStderr();
  engine::Node* node = engine::LayoutReader::createNode("deep.csb");
  // Ends the capture before the checks. googletest allows one stderr capture at a time, so each
  // one must be closed before the next test opens its own.
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(node, nullptr);
  EXPECT_NE(log.find("deep.csb: bad JSON: nested deeper than 64 levels"), std::string::npos) << log;
}

TEST_P(BadLayoutTest, GivesNullAndNamesFileAndNode) {
  const BadLayout& c = GetParam();
  // Most cases give only the root member and get a valid frame around it; a case with the whole
  // flag supplies the file itself, to break the frame or leave part of it out.
  content_.write("bad.csb", c.whole ? std::string(c.root) : std::string(R"({"version": 1, "root": )") + c.root + "}");
  ::testing::internal::CaptureStderr();
  engine::Node* node = engine::LayoutReader::createNode("bad.csb");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(node, nullptr);
  EXPECT_NE(log.find("bad.csb"), std::string::npos) << log;
  EXPECT_NE(log.find(c.expected), std::string::npos) << log;
}

// The expected texts show how a node is named in messages: by its path below the root, by its
// index from zero in brackets when it has no name, and as "root" for the root itself. So the
// second child, with opacity 300, is "[1]". PercentRoot fails because a root has no parent to take
// a percentage of, and BadPercent because of the space in "50 %".
INSTANTIATE_TEST_SUITE_P(
    Faults, BadLayoutTest,
    ::testing::Values(
        BadLayout{"BadJson", R"({"version": 1, "root": {)", true, "bad JSON"},
        BadLayout{"NoVersion", R"({"root": {}})", true, "version"},
        BadLayout{"NoRoot", R"({"version": 1})", true, "no \"root\""},
        BadLayout{"UnknownKey", R"({"name": "A", "children": [{"name": "B", "colour": "#FFFFFF"}]})", false,
                  "B: unknown key \"colour\""},
        BadLayout{"UnknownType", R"({"children": [{"name": "B", "type": "slider"}]})", false,
                  "B: unknown node type"},
        BadLayout{"MissingPicture",
                  R"({"children": [{"name": "Sprite_Bg", "type": "node", "children": [
                      {"name": "Sprite_Mad_3", "type": "sprite", "picture": "csb2/main/none.png"}]}]})",
                  false, "Sprite_Bg/Sprite_Mad_3: picture not found: csb2/main/none.png"},
        BadLayout{"MissingButtonPicture", R"({"children": [{"name": "Button_X", "type": "button", "picture": "x.png"}]})",
                  false, "Button_X: button picture not found"},
        BadLayout{"SpriteWithoutPicture", R"({"children": [{"name": "S", "type": "sprite"}]})", false,
                  "S: a sprite needs"},
        BadLayout{"MissingFont", R"({"children": [{"name": "T", "type": "text", "font": "fonts/none.ttf"}]})",
                  false, "T: font not found"},
        BadLayout{"PathOutsideContent", R"({"children": [{"name": "S", "type": "sprite", "picture": "../a.png"}]})",
                  false, "not a plain relative path"},
        BadLayout{"BadPercent", R"({"children": [{"name": "N", "position": {"x": "50 %"}}]})", false,
                  "N: position.x"},
        BadLayout{"PercentRoot", R"({"size": {"width": "100%", "height": 10}})", false, "root size"},
        BadLayout{"UnnamedChildByIndex", R"({"children": [{"name": "A"}, {"opacity": 300}]})", false,
                  "[1]: opacity"},
        BadLayout{"BadColour", R"({"color": "red"})", false, "root: color"}),
    [](const auto& p) { return std::string(p.param.label); });

TEST_F(LayoutTest, MissingFileIsReported) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(engine::LayoutReader::createNode("csb2/none.csb"), nullptr);
  // The timeline reader handles a missing file in the same way. One capture spans both calls, so
  // the log check is met by a message from either.
  EXPECT_EQ(engine::LayoutReader::createTimeline("csb2/none.csb"), nullptr);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("csb2/none.csb: layout file not found"), std::string::npos) << log;
}

TEST_F(LayoutTest, TextWithoutFontUsesTheDefaultFont) {
  content_.write("t.csb", R"({"version": 1, "root": {"children": [{"type": "text", "name": "Text_Num", "text": "12"}]}})");
  engine::Text::setDefaultFontFile("fonts/test.ttf");
  engine::Node* root = engine::LayoutReader::createNode("t.csb");
  // The default font is static and outlives this test. It is reset before the first ASSERT,
  // because a failed ASSERT leaves the function at once and later tests would then run with this
  // font.
  engine::Text::setDefaultFontFile("");
  ASSERT_NE(root, nullptr);
  auto* text = root->find<engine::Text>("Text_Num");
  ASSERT_NE(text, nullptr);
  // Read after the reset, so the text must have taken the font's path when it was created and not
  // look it up later.
  EXPECT_EQ(text->getFontFile(), "fonts/test.ttf");
  EXPECT_GT(text->getContentSize().width, 0);
}

}  // namespace
