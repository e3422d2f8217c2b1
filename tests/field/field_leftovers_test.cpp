// Nothing left over on the field, at every screen shape: the seed under the finger goes when the
// finger lifts, the header's coins change with a purchase in the frame it is made, and a coin
// flying from the right-most slot stays whole on the screen.
#include <gtest/gtest.h>

#include <string>

#include "engine/label.h"
#include "engine/sprite.h"
#include "field_fixture.h"
#include "panels/SeedLayer.h"

namespace {

class FieldLeftovers : public FieldTest, public ::testing::WithParamInterface<engine::Size> {
 protected:
  FieldLeftovers() : FieldTest(GetParam()) {}

  engine::Node* slot(int index) const {
    return field()->getMainNode()->findByPath("Sprite_Bg/Sprite_Mad_" + std::to_string(index + 1));
  }
  SeedLayer* seedPanel() const { return field() ? field()->findChild<SeedLayer>() : nullptr; }
  // The coins on their way to the coin display: sprites of the field showing the coin picture.
  std::vector<engine::Sprite*> flyingCoins() const {
    std::vector<engine::Sprite*> coins;
    engine::SpriteFrame* coin =
        engine::SpriteFrameCache::instance().getSpriteFrameByName("csb2/common/money_icon_l.png");
    for (const auto& child : field()->getChildren())
      if (auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
          sprite && coin && sprite->getSpriteFrame() == coin)
        coins.push_back(sprite);
    return coins;
  }
};

// The seed under the finger shows while the finger is down on the field, and goes when it lifts;
// the panel's hand-over (an end and a new beginning of the same touch) shows it again.
TEST_P(FieldLeftovers, TheSeedCursorGoesWhenTheFingerLifts) {
  GameData::getInstance()->seedNum[0] = 5;
  MainLayer* layer = enterField();
  h.touch(h.centreOf(layer->getFooterNode()->getChildByName("Button_Seed")));
  h.advance(0.5);
  ASSERT_NE(seedPanel(), nullptr);
  engine::Sprite* cursor = layer->getSeedCursor();
  const engine::Vec2 onField = h.centreOf(slot(7));
  h.press(onField);
  EXPECT_TRUE(cursor->isVisible());
  EXPECT_EQ(cursor->getPosition(), onField);
  h.release(onField);
  h.tick();
  EXPECT_FALSE(cursor->isVisible()) << "left on the slot after the finger lifted";
  h.press(h.centreOf(slot(8)));
  EXPECT_TRUE(cursor->isVisible());
  h.release(h.centreOf(slot(8)));
  EXPECT_FALSE(cursor->isVisible());
}

// A purchase in a panel over the field shows in the header's coins in the next frame, not at the
// field's next redraw.
TEST_P(FieldLeftovers, TheHeadersCoinsChangeWithThePurchase) {
  MainLayer* layer = enterField();
  auto* display = layer->getHeaderNode()->find<engine::Label>("Sprite_Coin_Win/Text_Coin");
  ASSERT_NE(display, nullptr);
  h.advance(1.6);
  ASSERT_EQ(display->getString(), "300");
  GameData::getInstance()->addCoin(-120);  // what a buy button does
  h.tick();
  EXPECT_EQ(display->getString(), "180");
}

// The coin of a cat on the right-most slot of each row flies whole on the screen, also while its
// flight swings back before it goes.
TEST_P(FieldLeftovers, AFlyingCoinStaysOnTheScreen) {
  GameData::getInstance()->book = {{1, 1}};
  for (int right : {4, 24}) plant(right);
  MainLayer* layer = enterField();
  h.advance(0.5);
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  for (int right : {4, 24}) {
    SCOPED_TRACE(right);
    const engine::Rect slotBox = slot(right)->getWorldBoundingBox();
    h.touch(engine::Vec2(slotBox.maxX() - 4, slotBox.midY()));  // at the slot's right edge
    ASSERT_GT(layer->getCoinsInFlight(), 0);
    for (int frame = 0; frame < 50 && !flyingCoins().empty(); ++frame) {
      for (engine::Sprite* coin : flyingCoins()) {
        const engine::Rect box = coin->getWorldBoundingBox();
        EXPECT_GE(box.minX(), -0.5f) << "frame " << frame;
        EXPECT_LE(box.maxX(), visible.width + 0.5f) << "frame " << frame;
        EXPECT_GE(box.minY(), -0.5f) << "frame " << frame;
        EXPECT_LE(box.maxY(), visible.height + 0.5f) << "frame " << frame;
      }
      h.tick();
    }
    EXPECT_TRUE(flyingCoins().empty()) << "landed";
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FieldLeftovers, ::testing::ValuesIn(velmora::testing::kScreenShapes),
                         velmora::testing::screenShapeName);

}  // namespace
