// Checks of the tutorial's finger pointer for the screens' tests: where its fingertip stands (read
// from its picture, whatever its anchor), and that the whole hand is on the screen.
#pragma once

#include <gtest/gtest.h>

#include "engine/director.h"
#include "engine/sprite.h"
#include "widgets/TutorialPointer.h"

namespace velmora::testing {

// "A few points": how far the fingertip may stand from the point it names.
inline constexpr float kFingertipTolerance = 3;

inline void expectFingertipAt(const engine::Sprite* pointer, engine::Vec2 point) {
  ASSERT_NE(pointer, nullptr);
  const engine::Vec2 tip = fingertipOf(pointer);
  EXPECT_NEAR(tip.x, point.x, kFingertipTolerance) << "tip (" << tip.x << ", " << tip.y << ")";
  EXPECT_NEAR(tip.y, point.y, kFingertipTolerance) << "tip (" << tip.x << ", " << tip.y << ")";
}

inline void expectFingertipIn(const engine::Sprite* pointer, const engine::Rect& box) {
  ASSERT_NE(pointer, nullptr);
  const engine::Vec2 tip = fingertipOf(pointer);
  EXPECT_TRUE(box.containsPoint(tip))
      << "tip (" << tip.x << ", " << tip.y << ") outside (" << box.minX() << ", " << box.minY() << ") to ("
      << box.maxX() << ", " << box.maxY() << ")";
}

inline void expectHandOnScreen(const engine::Sprite* pointer) {
  ASSERT_NE(pointer, nullptr);
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const engine::Rect hand = pointer->getWorldBoundingBox();
  EXPECT_GE(hand.minX(), -0.5f);
  EXPECT_LE(hand.maxX(), visible.width + 0.5f);
  EXPECT_GE(hand.minY(), -0.5f);
  EXPECT_LE(hand.maxY(), visible.height + 0.5f);
}

inline engine::Vec2 centreOfBox(const engine::Node* node) {
  const engine::Rect box = node->getWorldBoundingBox();
  return {box.midX(), box.midY()};
}

}  // namespace velmora::testing
