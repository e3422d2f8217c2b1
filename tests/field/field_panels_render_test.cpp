// The field's panels as they are drawn, at the four screen shapes the game is looked at in: the
// bonus panel's window sits whole in the middle of the screen over the dimmed field, and the
// discovery panel's announcement fits the screen from its banner to its back button. Drawn with
// the software renderer; with VELMORA_SHOTS_DIR set the frames are drawn like the host draws them
// headless and also written there as PNG files (docs/screens/harvest-shots.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/capture.h"
#include "engine/renderer.h"
#include "field_fixture.h"
#include "panels/BonusLayer.h"
#include "panels/DiscoveryLayer.h"
#include "sdl/sdl_renderer.h"

namespace {

class FieldPanelsDrawn : public FieldTest, public ::testing::WithParamInterface<engine::Size> {
 protected:
  FieldPanelsDrawn() : FieldTest(GetParam()) {}

  // Draws the running scene into a frame of the shape's size and keeps its pixels.
  void draw(const std::string& name) {
    engine::SurfaceOptions o;
    o.width = int(GetParam().width);
    o.height = int(GetParam().height);
    o.scale = GetParam().width / 640.0f;
    // Pictures for people are drawn like the host draws them headless (OpenGL offscreen when the
    // caller chose that video driver); the checks hold on either renderer.
    if (std::getenv("VELMORA_SHOTS_DIR")) o.backend = engine::RenderBackend::Offscreen;
    o.allowSoftwareFallback = true;
    std::string error;
    auto surface = engine::RenderSurface::create(o, error);
    ASSERT_TRUE(surface) << error;
    auto& r = surface->renderer();
    r.beginFrame({0, 0, 0, 255});
    engine::renderScene(h.scene(), r);
    r.endFrame();
    ASSERT_TRUE(r.readPixels(w, hgt, pixels));
    if (const char* dir = std::getenv("VELMORA_SHOTS_DIR"))
      engine::writePng(std::string(dir) + "/" + name + "-" + std::to_string(w) + "x" + std::to_string(hgt) + ".png",
                       w, hgt, pixels);
  }
  // The drawn colour at a design point (origin bottom left).
  engine::Color4B at(engine::Vec2 design) const {
    const float scale = float(w) / 640.0f;
    const int x = int(design.x * scale), y = hgt - 1 - int(design.y * scale);
    const std::uint8_t* p = &pixels[(std::size_t(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // A field with cats in a few slots, as the panels open over it.
  void fieldWithCats() {
    for (int slot : {0, 6, 12, 18, 24}) plant(slot);
    GameData::getInstance()->book[1] = 1;
    enterField();
    h.advance(0.5);
  }

  int w = 0, hgt = 0;
  std::vector<std::uint8_t> pixels;
};

TEST_P(FieldPanelsDrawn, BonusWindowSitsWholeInTheMiddleOverTheDimmedField) {
  fieldWithCats();
  engine::Color4B before{};
  draw("field");
  const engine::Vec2 side(8, visible().height * 0.5f);
  before = at(side);
  BonusLayer* panel = BonusLayer::create();
  field()->addChild(panel);
  h.advance(0.5);
  draw("bonus");
  engine::Node* win = panel->getPanelNode()->getChildByName("Sprite_Win");
  const engine::Rect box = win->getBoundingBox();
  EXPECT_GE(box.minY(), 0);
  EXPECT_LE(box.maxY(), visible().height);
  // Inside the window, left of its texts: the window's cream.
  const engine::Color4B cream = at({box.minX() + 40, box.midY()});
  EXPECT_GT(cream.r, 240);
  EXPECT_GT(cream.g, 230);
  EXPECT_GT(cream.b, 205);
  // Beside it the field shows through at half brightness.
  const engine::Color4B dimmed = at(side);
  EXPECT_NEAR(dimmed.g, before.g / 2, 8);
}

TEST_P(FieldPanelsDrawn, DiscoveryAnnouncementFitsTheScreen) {
  fieldWithCats();
  DiscoveryLayer* panel = DiscoveryLayer::create();
  panel->setGrowType(7);
  panel->setUnitName("くつしたネコ");
  panel->setUnitExplain("足先だけが白く、くつしたをはいているように見えるネコ。歩くたびに足元を気にしている。");
  field()->addChild(panel);
  h.advance(2.0);
  draw("discovery");
  engine::Node* root = panel->getRootNode();
  for (const char* name : {"Sprite_Banner", "Sprite_Unit", "Sprite_Name_Win", "Sprite_Info_Win", "Button_Facebook",
                           "Button_Twitter", "Button_Back"}) {
    engine::Node* node = root->getChildByName(name);
    ASSERT_NE(node, nullptr) << name;
    const engine::Rect box = node->getBoundingBox();
    const engine::Vec2 low = root->convertToWorldSpace(box.origin);
    const engine::Vec2 high = root->convertToWorldSpace({box.maxX(), box.maxY()});
    EXPECT_GE(low.x, 0) << name;
    EXPECT_GE(low.y, 0) << name;
    EXPECT_LE(high.x, visible().width) << name;
    EXPECT_LE(high.y, visible().height) << name;
  }
  // The name window is drawn in its pink, not covered by anything.
  engine::Node* nameWin = root->getChildByName("Sprite_Name_Win");
  const engine::Vec2 nameLeft = root->convertToWorldSpace(nameWin->getPosition() - engine::Vec2(200, 0));
  const engine::Color4B pink = at(nameLeft);
  EXPECT_GT(pink.r, 240);
  EXPECT_GT(pink.g, 210);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FieldPanelsDrawn, ::testing::ValuesIn(velmora::testing::kScreenShapes),
                         velmora::testing::screenShapeName);

}  // namespace
