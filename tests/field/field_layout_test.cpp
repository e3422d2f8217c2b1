// The field's layouts fit every screen shape from 3:4 (768 x 1024: 640 x 854 points) to 9:19.5
// (640 x 1387): every slot (and the unit standing on it) between the footer and the header, no two
// slots overlapping, no unit hiding more of the slot above it than on the 2:3 design or reaching into
// the house button, the header, the footer and their buttons on screen; the guide clear of the
// house button; the coin count readable on its plate, and a harvest's "+N" where it starts.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/button.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/texture.h"
#include "field/NaviLayer.h"
#include "field_fixture.h"

namespace {

struct WorldBox {
  float left, bottom, right, top;
  bool overlaps(const WorldBox& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
};

WorldBox worldBoxOf(const engine::Node* node) {
  const engine::Size s = node->getContentSize();
  const engine::Vec2 a = node->convertToWorldSpace({0, 0});
  const engine::Vec2 b = node->convertToWorldSpace({s.width, s.height});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

template <class T>
T* childOf(engine::Node* parent) {
  for (const auto& child : parent->getChildren())
    if (auto* found = dynamic_cast<T*>(child.get())) return found;
  return nullptr;
}

class FieldLayout : public FieldTest, public ::testing::WithParamInterface<engine::Size> {
 protected:
  FieldLayout() : FieldTest(GetParam()) {}
};

TEST_P(FieldLayout, SlotsFitBetweenHeaderAndFooterWithoutOverlapping) {
  // A grown unit at its largest pulse in every slot.
  for (int slot = 0; slot < 25; ++slot) plant(slot);
  MainLayer* layer = enterField();
  ASSERT_NE(layer, nullptr);
  const engine::Size size = visible();
  EXPECT_EQ(size.width, 640);

  const WorldBox footer = worldBoxOf(layer->getFooterNode()->findByPath("Sprite_Footer"));
  const WorldBox header = worldBoxOf(layer->getHeaderNode()->findByPath("Sprite_Header"));
  EXPECT_FLOAT_EQ(footer.bottom, 0);
  EXPECT_FLOAT_EQ(header.top, size.height);

  std::vector<WorldBox> slots;
  std::vector<float> unitTops;
  for (int i = 1; i <= 25; ++i) {
    engine::Node* slot = layer->getMainNode()->findByPath("Sprite_Bg/Sprite_Mad_" + std::to_string(i));
    ASSERT_NE(slot, nullptr);
    const WorldBox box = worldBoxOf(slot);
    EXPECT_GE(box.left, 0) << i;
    EXPECT_LE(box.right, size.width) << i;
    EXPECT_GE(box.bottom, footer.top) << "slot " << i << " above the footer";
    EXPECT_LE(box.top, header.bottom) << "slot " << i << " below the header";
    // The unit stands on the slot's centre; at its largest it is to-scale high.
    const TumbitUnit* unit = GameData::getInstance()->units[std::size_t(i - 1)].get();
    const engine::Node* picture = slot->getChildByTag(i);
    ASSERT_NE(picture, nullptr) << i;
    const engine::Vec2 pictureTop =
        picture->getPosition() + engine::Vec2(0, picture->getContentSize().height * unit->getGrowScaleTo());
    const float unitTop = slot->convertToWorldSpace(pictureTop).y;
    EXPECT_LE(unitTop, header.bottom) << "the unit on slot " << i << " stays below the header";
    slots.push_back(box);
    unitTops.push_back(unitTop);
  }
  for (std::size_t a = 0; a < slots.size(); ++a)
    for (std::size_t b = a + 1; b < slots.size(); ++b)
      EXPECT_FALSE(slots[a].overlaps(slots[b])) << "slots " << a + 1 << " and " << b + 1;

  // Slot 1 top left, slot 25 bottom right; rows of five.
  EXPECT_LT(slots[0].left, slots[4].left);
  EXPECT_GT(slots[0].bottom, slots[20].bottom);
  EXPECT_LT(slots[20].left, slots[24].left);

  // Buttons of the header, the footer and the field on screen.
  for (const char* path : {"Button_Seed", "Button_Powerup", "Button_Book", "Button_Shop", "Button_Move"}) {
    const WorldBox b = worldBoxOf(layer->getFooterNode()->findByPath(path));
    EXPECT_GE(b.left, 0) << path;
    EXPECT_LE(b.right, size.width) << path;
    EXPECT_GE(b.bottom, 0) << path;
    EXPECT_LE(b.top, footer.top) << path;
  }
  for (const char* path : {"Button_Menu", "Sprite_Coin_Win"}) {
    const WorldBox b = worldBoxOf(layer->getHeaderNode()->findByPath(path));
    EXPECT_GE(b.left, 0) << path;
    EXPECT_LE(b.right, size.width) << path;
    EXPECT_GE(b.bottom, header.bottom) << path;
    EXPECT_LE(b.top, size.height) << path;
  }
  const WorldBox menu = worldBoxOf(layer->getHeaderNode()->findByPath("Sprite_Menu_Win"));
  EXPECT_GE(menu.left, 0);
  EXPECT_LE(menu.right, size.width);
  EXPECT_GE(menu.bottom, footer.top);
  const WorldBox navi = worldBoxOf(layer->getMainNode()->findByPath("Button_Navi"));
  EXPECT_LE(navi.top, header.bottom);
  EXPECT_GE(navi.bottom, slots[0].top);
  const WorldBox house = worldBoxOf(layer->getChildByTag(MainLayer::kHouseButtonTag));
  EXPECT_LE(house.top, header.bottom);
  for (int i = 0; i < 5; ++i) {
    if (slots[std::size_t(i)].right > house.left && slots[std::size_t(i)].left < house.right) {
      EXPECT_LE(unitTops[std::size_t(i)], house.bottom) << "the unit on slot " << i + 1 << " under the house button";
    }
  }
  // A unit may cover the slot above it as far as on the 2:3 design (69 % of its height), not more.
  for (std::size_t i = 5; i < 25; ++i) {
    const WorldBox& above = slots[i - 5];
    EXPECT_LE(unitTops[i], above.bottom + 0.72f * (above.top - above.bottom)) << "the unit on slot " << i + 1;
  }
  // The movers' nodes lie between the field and the header.
  for (const char* path : {"Sprite_Bg/Node_Shine", "Sprite_Bg/Node_Water"}) {
    const engine::Vec2 p = layer->getMainNode()->findByPath(path)->convertToWorldSpace({0, 0});
    EXPECT_GT(p.y, slots[0].top) << path;
    EXPECT_LT(p.y, header.bottom) << path;
  }
}

// At step 0 the guide greets a new player over the field; its bubble and its character keep clear
// of the house button and the footer's buttons on every shape.
TEST_P(FieldLayout, TheGuideKeepsClearOfTheHouseButton) {
  GameData::getInstance()->setTutoStep(0);
  MainLayer* layer = enterField();
  ASSERT_NE(layer, nullptr);
  h.advance(2);
  NaviLayer* guide = childOf<NaviLayer>(layer);
  ASSERT_NE(guide, nullptr);
  const WorldBox bubble = worldBoxOf(guide->getRootNode()->findByPath("Sprite_Navi/Sprite_Win"));
  const WorldBox character = worldBoxOf(guide->getRootNode()->findByPath("Sprite_Navi"));
  const WorldBox house = worldBoxOf(layer->getChildByTag(MainLayer::kHouseButtonTag));
  EXPECT_LE(bubble.top, house.bottom);
  EXPECT_GE(character.bottom, worldBoxOf(layer->getFooterNode()->findByPath("Button_Seed")).top - 1);
}

// WCAG's relative luminance and contrast ratio of two sRGB colours.
double luminance(int r, int g, int b) {
  auto channel = [](int c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The coin count reads at a glance: its text against the plate behind it has at least the contrast
// of body text (4.5:1), measured on the plate's picture where the count stands.
TEST_P(FieldLayout, TheCoinCountStandsOutFromItsPlate) {
  MainLayer* layer = enterField();
  ASSERT_NE(layer, nullptr);
  auto* count = dynamic_cast<engine::Label*>(layer->getHeaderNode()->findByPath("Sprite_Coin_Win/Text_Coin"));
  ASSERT_NE(count, nullptr);
  int w = 0, h = 0;
  std::vector<std::uint8_t> plate;
  ASSERT_TRUE(engine::decodePng(engine::Files::instance().fullPathForFilename("csb2/main/coin_win.png"), w, h, plate));
  const engine::Vec2 at = count->getPosition();  // in the plate's node space, origin bottom left
  const std::size_t pixel = (std::size_t(h - 1 - int(at.y)) * std::size_t(w) + std::size_t(at.x)) * 4;
  const double behind = luminance(plate[pixel], plate[pixel + 1], plate[pixel + 2]);
  const engine::Color4B text = count->getTextColor();
  EXPECT_GE(contrast(luminance(text.r, text.g, text.b), behind), 4.5);
  EXPECT_GE(count->getFontSize(), 34);
}

// A harvest's "+N" starts clear of the coin display (whose gold swallowed a yellow label), of the
// header and of the house button, and its whole rise stays inside the screen.
TEST_P(FieldLayout, TheHarvestLabelStartsClearOfTheCoinAndStaysOnScreen) {
  TumbitUnit* unit = plant(20);
  unit->setGrowType(7);
  unit->setUnitPrice(60);
  GameData::getInstance()->book[7] = 1;
  MainLayer* layer = enterField();
  ASSERT_NE(layer, nullptr);
  h.touch(h.centreOf(layer->getMainNode()->findByPath("Sprite_Bg/Sprite_Mad_21")));
  h.advance(1.55);                                                           // the coin has landed
  const engine::RefPtr<engine::Label> label(childOf<engine::Label>(layer));  // alive after it has gone
  ASSERT_NE(label.get(), nullptr);
  ASSERT_EQ(label->getString(), "+60");
  const WorldBox start = worldBoxOf(label.get());
  EXPECT_FALSE(start.overlaps(worldBoxOf(layer->getHeaderNode()->findByPath("Sprite_Coin_Win"))));
  EXPECT_LE(start.top, worldBoxOf(layer->getHeaderNode()->findByPath("Sprite_Header")).bottom);
  EXPECT_FALSE(start.overlaps(worldBoxOf(layer->getChildByName(MainLayer::kHouseButtonName))));
  // Its fill stands out from its outline as the coin count does from its plate.
  const engine::Color4B fill = label->getTextColor(), outline = label->getOutlineColor();
  EXPECT_GE(contrast(luminance(fill.r, fill.g, fill.b), luminance(outline.r, outline.g, outline.b)), 4.5);
  EXPECT_GE(label->getOutlineWidth(), 2);
  for (int step = 0; step < 20 && label->getParent(); ++step) {
    EXPECT_LE(worldBoxOf(label.get()).top, visible().height) << step;
    h.advance(0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, FieldLayout, ::testing::ValuesIn(velmora::testing::kScreenShapes),
                         velmora::testing::screenShapeName);

}  // namespace
