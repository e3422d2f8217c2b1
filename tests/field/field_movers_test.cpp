// The facility movers: the light's first drop-in after entering, its wander into the other half,
// its leave, the water's drift, and the touch reaction with its wear-off.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/sprite.h"
#include "field_fixture.h"

namespace {

class FieldMovers : public FieldTest {
 protected:
  engine::Node* shineNode(MainLayer* layer) const { return layer->getMainNode()->findByPath("Sprite_Bg/Node_Shine"); }
  engine::Node* waterNode(MainLayer* layer) const { return layer->getMainNode()->findByPath("Sprite_Bg/Node_Water"); }
  // The world point at the centre of a mover.
  static engine::Vec2 centreOf(engine::Sprite* sprite) {
    const engine::Rect box = sprite->getBoundingBox();
    return sprite->getParent()->convertToWorldSpace({box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2});
  }
  // Stops the movers' chains so that a test can call the next move itself.
  static void holdMovers(MainLayer* layer) {
    layer->stopAllActions();
    layer->getShineSprite()->stopAllActions();
    layer->getWaterSprite()->stopAllActions();
  }
};

TEST_F(FieldMovers, TheFirstLightMoveIsADropInThreeSecondsAfterEntering) {
  // Random numbers: the water's first target, then at 3 s the light's x and the water's move.
  h.random().push({0.25, 0.75, 0.5, 0.0, 0.0});
  MainLayer* layer = enterField();
  const float W = visible().width, H = visible().height;
  engine::Sprite* shine = layer->getShineSprite();
  EXPECT_EQ(layer->getWaterPos(), engine::Vec2(0.25f * W, 180));
  EXPECT_EQ(shine->getPosition(), engine::Vec2(0, H * 1.5f));
  EXPECT_EQ(shine->getNumberOfRunningActions(), 0u);

  h.advance(2.9);
  EXPECT_EQ(layer->getShinePos(), engine::Vec2(0, H * 1.5f)) << "not yet";
  h.advance(0.1 + h.kFrame);
  const float x = 96 + 0.75f * (W - 96 - 96);  // 432
  EXPECT_EQ(layer->getShinePos(), engine::Vec2(x, 0));
  EXPECT_TRUE(shine->isFlippedX()) << "x > W / 2";
  EXPECT_FLOAT_EQ(shine->getPositionX(), x);
  EXPECT_GT(shine->getPositionY(), H) << "starts above the screen";
  EXPECT_LE(shine->getPositionY(), H + 120.0001f);
  EXPECT_EQ(h.random().remaining(), 0u) << "the water moved too";
  EXPECT_EQ(layer->getWaterPos(), engine::Vec2(std::floor(0.5f * W), -10));

  h.advance(3.0);  // the bounce has landed
  EXPECT_NEAR(shine->getPositionY(), 0, 1.5f);
  EXPECT_FLOAT_EQ(shine->getPositionX(), x);
  // Then ten bobs: ten seconds up by 10 and back, staying at x.
  float highest = 0;
  for (int i = 0; i < 290; ++i) {
    h.tick();
    highest = std::max(highest, shine->getPositionY());
    ASSERT_FLOAT_EQ(shine->getPositionX(), x) << "frame " << i;
  }
  EXPECT_NEAR(highest, 10, 0.5f);
  EXPECT_EQ(layer->getShinePos(), engine::Vec2(x, 0)) << "still bobbing";
}

TEST_F(FieldMovers, TheDropInStartsJustAbove120PointsOverTheScreen) {
  h.random().push({0.5, 0.0});
  MainLayer* layer = enterField();
  holdMovers(layer);
  layer->setShinePos({0, visible().height * 1.5f});
  h.random().push(0.0);
  layer->nextShineMove();
  EXPECT_FLOAT_EQ(layer->getShinePos().x, 96);
  EXPECT_FALSE(layer->getShineSprite()->isFlippedX());
  EXPECT_EQ(layer->getShineSprite()->getPositionY(), visible().height + std::nextafter(120.0f, 121.0f));

  // A bounce: down by a third of its three seconds, then up again before it settles.
  const float start = layer->getShineSprite()->getPositionY();
  h.advance(1.1);
  const float landed = layer->getShineSprite()->getPositionY();
  h.advance(0.55);
  const float bounced = layer->getShineSprite()->getPositionY();
  EXPECT_LT(landed, 0.05f * start);
  EXPECT_GT(bounced, landed + 0.15f * start);
}

TEST_F(FieldMovers, AWanderGoesToTheOtherHalf) {
  MainLayer* layer = enterField();
  const float W = visible().width;
  const struct {
    float from;
    double u;  // the new x's random number
    float lo, hi;
    bool mirrored;
  } cases[] = {
      {600, 0.0, 0, W / 2, true},      {600, 0.999, 0, W / 2, true},
      {100, 0.0, W / 2, W, false},     {100, 0.999, W / 2, W, false},
      {320, 0.5, W / 2, W, false},  // x = W / 2 is not in the right half: it goes right
  };
  for (const auto& c : cases) {
    holdMovers(layer);
    layer->setShinePos({c.from, -20});
    layer->getShineSprite()->setPosition(c.from, -20);
    h.random().push({0.5, c.u, 0.3});  // n = 50.5: a wander; the new x; three bobs after
    layer->nextShineMove();
    const engine::Vec2 target = layer->getShinePos();
    EXPECT_GE(target.x, c.lo) << c.from << " " << c.u;
    EXPECT_LT(target.x, c.hi) << c.from << " " << c.u;
    EXPECT_EQ(target.x, std::floor(target.x)) << "an integer x";
    EXPECT_EQ(target.y, -20);
    EXPECT_EQ(layer->getShineSprite()->isFlippedX(), c.mirrored);
    EXPECT_EQ(h.random().remaining(), 0u);
  }
  // 64 points per second: from 600 to 0 takes 9.375 s.
  holdMovers(layer);
  layer->setShinePos({600, -20});
  layer->getShineSprite()->setPosition(600, -20);
  h.random().push({0.5, 0.0, 0.5});  // five bobs after the travel, standing at x = 0
  layer->nextShineMove();
  float highest = -100, lowest = 100;
  for (int i = 0; i < 60; ++i) {  // it bobs while it travels
    h.tick();
    highest = std::max(highest, layer->getShineSprite()->getPositionY());
    lowest = std::min(lowest, layer->getShineSprite()->getPositionY());
  }
  EXPECT_NEAR(highest, -10, 0.5f);
  EXPECT_NEAR(lowest, -20, 0.5f);
  h.advance(9.375 / 2 - 2.0);
  EXPECT_NEAR(layer->getShineSprite()->getPositionX(), 300, 3);
  h.advance(9.375 / 2 + h.kFrame);
  EXPECT_NEAR(layer->getShineSprite()->getPositionX(), 0, 0.01);
}

TEST_F(FieldMovers, ALeaveGoesOffTheFarSideAndTheNextMoveDropsIn) {
  MainLayer* layer = enterField();
  holdMovers(layer);
  layer->setShinePos({500, -20});
  layer->getShineSprite()->setPosition(500, -20);
  h.random().push({0.95, 0.0});  // n = 95.05 > 90: leave; wait 5 s
  layer->nextShineMove();
  EXPECT_EQ(layer->getShinePos(), engine::Vec2(-96, -10));
  EXPECT_TRUE(layer->getShineSprite()->isFlippedX());
  // Back in and out: it first backs away from where it goes (by about 9 % of the way at 0.4 s).
  h.advance(0.4);
  EXPECT_GT(layer->getShineSprite()->getPositionX(), 500 + 0.06f * 596);
  h.advance(1.6 + h.kFrame);
  EXPECT_NEAR(layer->getShineSprite()->getPositionX(), -96, 0.01);
  h.random().push(0.5);  // the drop-in's x, 5 s later
  h.advance(5.0);
  EXPECT_EQ(layer->getShinePos(), engine::Vec2(96 + 0.5f * (visible().width - 192), 0));

  holdMovers(layer);
  layer->setShinePos({100, -20});
  h.random().push({0.95, 0.0});
  layer->nextShineMove();
  EXPECT_EQ(layer->getShinePos(), engine::Vec2(visible().width + 96, -10));
  EXPECT_FALSE(layer->getShineSprite()->isFlippedX());
}

TEST_F(FieldMovers, TheWaterDriftsToRandomPlaces) {
  h.random().push(0.75);  // the water's first target: 480
  MainLayer* layer = enterField();
  holdMovers(layer);
  h.random().push({0.25, 0.5, 0.5});  // x 160, 5.5 s there, 4 s wait
  const float from = layer->getWaterSprite()->getPositionX();
  layer->nextWaterMove();
  EXPECT_EQ(layer->getWaterPos(), engine::Vec2(160, -10));
  EXPECT_TRUE(layer->getWaterSprite()->isFlippedX()) << "480 > 160";
  // Back in and out: a fifth of the way into the time it has backed away from 160.
  ASSERT_NE(from, 160);
  h.advance(1.1);
  const float away = (layer->getWaterSprite()->getPositionX() - from) / (from - 160);
  EXPECT_GT(away, 0.06f) << "from " << from;
  h.advance(4.4 + h.kFrame);
  EXPECT_NEAR(layer->getWaterSprite()->getPositionX(), 160, 0.01);
  h.random().push({0.9, 0.0, 0.0});
  h.advance(4.0);
  EXPECT_EQ(layer->getWaterPos(), engine::Vec2(576, -10));
  EXPECT_FALSE(layer->getWaterSprite()->isFlippedX());
}

TEST_F(FieldMovers, TouchingTheLightPlaysItsSoundAndSwellsIt) {
  h.random().push({0.0, 0.1, 0.0, 0.0, 0.0});  // the light drops in at x = 140.8, left of the hint button
  MainLayer* layer = enterField();
  h.advance(6.2);  // landed
  engine::Sprite* shine = layer->getShineSprite();
  const std::string se3 = AudioManager::getSePath(AudioManager::SE_03);

  const engine::Vec2 at = centreOf(shine);
  h.press(at);
  EXPECT_EQ(playCount(se3), 1);
  EXPECT_FLOAT_EQ(layer->getShineScale(), 0.601f);
  // Up to 0.601 x 1.1 over 0.05 s, then back to 0.601 over 0.05 s.
  float largest = 0;
  for (int i = 0; i < 4; ++i) {
    h.tick();
    largest = std::max(largest, shine->getScale());
  }
  EXPECT_GT(largest, 0.64f);
  EXPECT_LE(largest, 0.601f * 1.1f + 1e-5f);
  EXPECT_FLOAT_EQ(shine->getScale(), 0.601f);
  // Every move event over it counts.
  for (int i = 1; i <= 4; ++i) h.move(at + engine::Vec2(float(i), 0));
  h.release(at);
  EXPECT_EQ(playCount(se3), 5);
  EXPECT_NEAR(layer->getShineScale(), 0.605f, 1e-5f);
  // A touch elsewhere does nothing.
  h.touch(engine::Vec2(600, 300));
  EXPECT_EQ(playCount(se3), 5);
}

TEST_F(FieldMovers, TouchingTheWaterSwellsIt) {
  h.random().push({0.0, 0.0, 0.2, 0.0, 0.9});  // the water goes to x = 128 in 1 s
  MainLayer* layer = enterField();
  h.advance(4.2);
  engine::Sprite* water = layer->getWaterSprite();
  ASSERT_NEAR(water->getPositionX(), 128, 0.01);
  h.touch(centreOf(water));
  EXPECT_EQ(playCount(AudioManager::getSePath(AudioManager::SE_03)), 1);
  EXPECT_FLOAT_EQ(layer->getWaterScale(), 0.801f);
}

TEST_F(FieldMovers, TheSwellWearsOffAtEachRedraw) {
  MainLayer* layer = enterField();
  const float spriteScale = layer->getShineSprite()->getScale();
  layer->setShineScale(0.7f);
  layer->setWaterScale(0.9f);
  for (int i = 0; i < 15; ++i) layer->update(0.5f);  // five redraws
  EXPECT_NEAR(layer->getShineScale(), 0.7f * std::pow(0.98f, 5.0f), 1e-5f);
  EXPECT_NEAR(layer->getShineScale(), 0.633f, 1e-3f);
  EXPECT_NEAR(layer->getWaterScale(), 0.9f * std::pow(0.98f, 5.0f), 1e-5f);
  EXPECT_FLOAT_EQ(layer->getShineSprite()->getScale(), spriteScale) << "only a touch applies the scale";

  layer->setShineScale(0.61f);
  for (int i = 0; i < 9; ++i) layer->update(0.5f);
  EXPECT_NEAR(layer->getShineScale(), 0.5978f, 1e-5f) << "stops after the step that takes it below 0.6";
}

}  // namespace
