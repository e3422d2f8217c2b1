// The house's per-frame update: the music check and walk decisions every second, the walking
// pictures and the removal of far-away visitors every half second, the coin display, the
// furniture, and the saves every 30 s.
#include <cstdio>
#include <vector>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/physics.h"
#include "engine/sprite.h"
#include "house/RoomLayer.h"

namespace {

constexpr float kWalkDecisionInterval = 1.0f;
constexpr float kWalkingPictureInterval = 0.5f;
constexpr float kSaveInterval = 30.0f;
constexpr float kWalkDuration = 10.0f;
// A visitor this far outside the visible area has left for good.
constexpr float kFarOutside = 500;
// No walk to the right starts this close to the right side.
constexpr float kRightMargin = 100;

std::string walkingPicture(int kind, int frame) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "csb2/obj/l/%02d_%02d.png", kind, frame);
  return buf;
}

std::string standingPicture(int kind) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "csb2/obj/l/%02d.png", kind);
  return buf;
}

}  // namespace

void RoomLayer::update(float dt) {
  walkTimer += dt;
  frameTimer += dt;
  saveTimer += dt;
  if (walkTimer > kWalkDecisionInterval) {
    walkTimer = 0;
    AudioManager* audio = AudioManager::getInstance();
    if (!audio->isBgmPlaying()) {
      audio->stopBgm();
      audio->playBgm(AudioManager::BGM_HOUSE, true);
    }
    decideWalks();
  }
  if (frameTimer > kWalkingPictureInterval) {
    frameTimer = 0;
    stepWalkingPictures();
  }
  if (headerNode)
    if (auto* coins = headerNode->find<engine::Label>("Sprite_Coin_Win/Text_Coin"))
      coins->setString(std::to_string(GameData::getInstance()->getCoin()));
  keepFurnitureInPlace();
  saveNowAndThen();
}

// Each idle visitor starts a walk with a chance of 1 in 11.
void RoomLayer::decideWalks() {
  for (auto& [tag, visitor] : visitors) {
    if (visitor->walkState != 0) continue;
    if (static_cast<int>(engine::uniformRandom() * 11) == 5) decideWalk(*visitor);
  }
}

// Mostly towards the middle: left two times in three on the right half, one in three on the left
// half; never to the right from the last 100 points.
void RoomLayer::decideWalk(NekoData& visitor) {
  engine::PhysicsWorld* physics = world();
  engine::PhysicsBody* body = physics ? physics->bodyOf(visitor.sprite) : nullptr;
  const engine::Vec2 at = body ? body->getPosition() : visitor.sprite->getPosition();
  const float W = engine::Director::instance().getVisibleSize().width;
  const int r = static_cast<int>(engine::uniformRandom() * 3);
  const bool left = (at.x > W * 0.5f && r != 0) || (at.x <= W * 0.5f && r == 0);
  if (left) {
    startWalk(visitor, true, at);
  } else if (at.x < W - kRightMargin) {
    startWalk(visitor, false, at);
  }
}

void RoomLayer::startWalk(NekoData& visitor, bool left, engine::Vec2 from) {
  const float W = engine::Director::instance().getVisibleSize().width;
  const double u = engine::uniformRandom();
  const float toX = left ? float(static_cast<int>(u * double(from.x + 1)))
                         : float(static_cast<int>(double(from.x) + u * double((W - kRightMargin) - from.x + 1)));
  visitor.walkState = left ? 1 : 2;
  visitor.sprite->setTexture(walkingPicture(visitor.unitKind, visitor.walkFrame));
  if (!left) visitor.sprite->setFlippedX(true);
  NekoData* walker = &visitor;
  visitor.sprite->runAction(engine::Sequence::create(
      engine::MoveTo::create(kWalkDuration, {toX, from.y}), engine::CallFunc::create([walker, left] {
        walker->walkState = 0;
        walker->sprite->setTexture(standingPicture(walker->unitKind));
        if (!left) walker->sprite->setFlippedX(false);
      })));
}

// Visitors far outside leave for good; walkers show their next picture, 1 … 4 round.
void RoomLayer::stepWalkingPictures() {
  engine::PhysicsWorld* physics = world();
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  std::vector<std::int32_t> gone;
  for (auto& [tag, visitor] : visitors) {
    engine::PhysicsBody* body = physics ? physics->bodyOf(visitor->sprite) : nullptr;
    const engine::Vec2 at = body ? body->getPosition() : visitor->sprite->getPosition();
    if (at.x < -kFarOutside || at.x > visible.width + kFarOutside || at.y < -kFarOutside ||
        at.y > visible.height + kFarOutside) {
      gone.push_back(tag);
    } else if (visitor->walkState > 0) {
      visitor->walkFrame = visitor->walkFrame + 1 > 4 ? 1 : visitor->walkFrame + 1;
      visitor->sprite->setTexture(walkingPicture(visitor->unitKind, visitor->walkFrame));
    }
  }
  for (std::int32_t tag : gone) removeVisitor(tag);
}

void RoomLayer::saveNowAndThen() {
  if (saveTimer <= kSaveInterval) return;
  saveTimer = 0;
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() <= 14) return;
  data->save_unit_db();
  data->save_sub_db();
}
