// The facility movers: the light bounces in, hovers, crosses from one half of the field
// to the other and now and then leaves to drop in again; the water drifts to random places. A touch
// plays a sound and swells the sprite a little; the update's wear-off shrinks the resting scale.
// Positions are in the coordinates of "Sprite_Bg"/"Node_Shine" and "Sprite_Bg"/"Node_Water".
#include <cmath>
#include <vector>

#include "audio/AudioManager.h"
#include "engine/actions.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/sprite.h"
#include "field/MainLayer.h"

namespace {
float random01() { return static_cast<float>(engine::uniformRandom()); }

// A move that adds up with other moves running on the same sprite at the same time (as the light's
// travel and its bob must): each frame it first takes over whatever the others moved since its
// last frame. The engine's MoveBy/MoveTo set absolute positions, so two of them together would
// fight over the sprite.
class StackingMove final : public engine::IntervalAction {
 public:
  static StackingMove* by(float d, engine::Vec2 delta) { return engine::create<StackingMove>(d, delta, false); }
  static StackingMove* to(float d, engine::Vec2 end) { return engine::create<StackingMove>(d, end, true); }
  bool init(float d, engine::Vec2 value, bool absolute) {
    value_ = value;
    absolute_ = absolute;
    return initWithDuration(d);
  }
  void startWithTarget(engine::Node* target) override {
    engine::IntervalAction::startWithTarget(target);
    start_ = previous_ = target->getPosition();
    delta_ = absolute_ ? value_ - start_ : value_;
  }
  void update(float t) override {
    if (!target_) return;
    start_ = start_ + (target_->getPosition() - previous_);
    previous_ = start_ + delta_ * t;
    target_->setPosition(previous_);
  }
  engine::Action* clone() const override { return engine::create<StackingMove>(duration_, value_, absolute_); }

 private:
  engine::Vec2 value_, start_, previous_, delta_;
  bool absolute_ = false;
};

// One second: up by 10 and back.
engine::FiniteTimeAction* bob() {
  return engine::Sequence::create(StackingMove::by(0.5f, {0, 10}), StackingMove::by(0.5f, {0, -10}));
}

// The bob `times` times; nullptr for none (the engine's Repeat runs at least once).
engine::FiniteTimeAction* bobs(int times) {
  return times > 0 ? engine::Repeat::create(bob(), static_cast<unsigned>(times)) : nullptr;
}

engine::Sequence* sequenceOf(std::vector<engine::FiniteTimeAction*> parts) {
  std::vector<engine::FiniteTimeAction*> present;
  for (engine::FiniteTimeAction* part : parts)
    if (part) present.push_back(part);
  return engine::Sequence::create(present);
}

// The drop-in's start height above the screen: the single-precision value just above 120.
const float kDropInHeight = std::nextafter(120.0f, 121.0f);
}  // namespace

void MainLayer::startMovers() {
  nextShineMove();
  nextWaterMove();
}

void MainLayer::nextShineMove() {
  if (!shineSprite) return;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const float W = visible.width, H = visible.height;
  const float x = shinePos.x, y = shinePos.y;
  auto again = [this] { return engine::CallFunc::create([this] { nextShineMove(); }); };

  // 1. Drop in from above the screen.
  if (y > H || x < 0 || x > W) {
    const float dropX = 96 + random01() * (W - 96 - 96);
    shineSprite->setPosition(dropX, H + kDropInHeight);
    shinePos = engine::Vec2(dropX, 0);
    shineSprite->setFlippedX(dropX > W * 0.5f);
    shineSprite->runAction(sequenceOf({engine::EaseBounceOut::create(StackingMove::to(3.0f, shinePos)),
                                       bobs(10), again()}));
    return;
  }

  // 2. What comes next.
  const float n = 1 + random01() * 99;

  // 3. Leave the screen toward the far side of the half it is in.
  if (n > 90) {
    const engine::Vec2 target = x > W * 0.5f ? engine::Vec2(-96, -10)
                                             : engine::Vec2(static_cast<float>(static_cast<int>(W + 96)), -10);
    shineSprite->setFlippedX(x > target.x);
    shinePos = target;
    const float wait = 5 + 5 * random01();
    shineSprite->runAction(sequenceOf({engine::EaseBackInOut::create(StackingMove::to(2.0f, target)),
                                       engine::DelayTime::create(wait), again()}));
    return;
  }

  // 4. Wander into the other half at 64 points per second, bobbing on the way.
  const float newX = x > W * 0.5f ? static_cast<float>(static_cast<int>(random01() * W * 0.5f))
                                  : static_cast<float>(static_cast<int>(W * 0.5f + random01() * (W - W * 0.5f)));
  shineSprite->setFlippedX(x > newX);
  shinePos = engine::Vec2(newX, -20);
  const float d = std::fabs(x - newX) / 64;
  engine::FiniteTimeAction* travel = StackingMove::to(d, shinePos);
  if (engine::FiniteTimeAction* onTheWay = bobs(static_cast<int>(d)))
    travel = engine::Spawn::create(travel, onTheWay);
  const int rest = static_cast<int>(random01() * 10);
  shineSprite->runAction(sequenceOf({travel, bobs(rest), again()}));
}

void MainLayer::nextWaterMove() {
  if (!waterSprite) return;
  const float W = engine::Director::instance().getVisibleSize().width;
  const float newX = static_cast<float>(static_cast<int>(random01() * W));
  waterSprite->setFlippedX(waterPos.x > newX);
  waterPos = engine::Vec2(newX, -10);
  const float travel = 1 + 9 * random01();
  const float wait = 3 + 2 * random01();
  waterSprite->runAction(engine::Sequence::create(
      engine::EaseBackInOut::create(StackingMove::to(travel, waterPos)), engine::DelayTime::create(wait),
      engine::CallFunc::create([this] { nextWaterMove(); })));
}

void MainLayer::reactToTouch(engine::Sprite* sprite, engine::Node* parentNode, float& scale, engine::Touch* touch) {
  if (!sprite || !parentNode) return;
  const engine::Vec2 p = parentNode->convertToNodeSpace(touch->getLocation());
  if (!sprite->getBoundingBox().containsPoint(p)) return;
  AudioManager::getInstance()->playSe(AudioManager::SE_03);
  scale += 0.001f;
  sprite->runAction(engine::Sequence::create(engine::ScaleTo::create(0.05f, scale * 1.1f),
                                             engine::ScaleTo::create(0.05f, scale)));
}

void MainLayer::checkLightUnit(engine::Touch* touch) {
  reactToTouch(shineSprite.get(), mainNode ? mainNode->findByPath("Sprite_Bg/Node_Shine") : nullptr, shineScale,
               touch);
}

void MainLayer::checkWaterUnit(engine::Touch* touch) {
  reactToTouch(waterSprite.get(), mainNode ? mainNode->findByPath("Sprite_Bg/Node_Water") : nullptr, waterScale,
               touch);
}
