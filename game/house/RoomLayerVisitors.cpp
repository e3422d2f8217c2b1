// The visitors: who comes (content::kHouseVisitors draws from the collection book), their
// pictures and bodies, gravity on and off, the tilt, and the end of a visit far off screen.
#include <algorithm>
#include <vector>

#include "data/ContentCounts.h"
#include "data/GameData.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/physics.h"
#include "engine/sprite.h"
#include "house/RoomLayer.h"

namespace {

constexpr int kVisitorCount = content::kHouseVisitors;
constexpr int kWitheredKind = content::kWitheredKind;
constexpr float kVisitorScale = RoomLayer::kVisitorScale;
constexpr float kVisitorRadius = RoomLayer::kVisitorRadius;

engine::BodyDef visitorBody() {
  engine::BodyDef def;
  def.dynamic = true;
  def.density = 0.1f;
  def.restitution = 0.5f;
  def.friction = 0.5f;
  def.mass = 1;
  def.rotationEnabled = false;
  return def;
}

// Kinds harvested at least once, ascending, without the withered unit.
std::vector<std::int32_t> visitorCandidates() {
  std::vector<std::int32_t> kinds;
  for (const auto& [kind, count] : GameData::getInstance()->book)
    if (kind != kWitheredKind) kinds.push_back(kind);
  return kinds;
}

// Gravity for one accelerometer axis: a full push past half a g either way.
float tiltAxis(double reading) {
  if (reading > 0.5) return RoomLayer::kGravity;
  if (reading < -0.5) return -RoomLayer::kGravity;
  return 0;
}

}  // namespace

// The visitor count's draws with replacement; a book without candidates (nothing but withered units) brings
// nobody, instead of drawing from an empty list.
void RoomLayer::drawVisitors() {
  const std::vector<std::int32_t> candidates = visitorCandidates();
  if (candidates.empty()) return;
  std::vector<std::int32_t> drawn;
  for (int i = 0; i < kVisitorCount; ++i) {
    const auto index = static_cast<std::size_t>(engine::uniformRandom() * double(candidates.size()));
    drawn.push_back(candidates[std::min(index, candidates.size() - 1)]);
  }
  for (int tag = 0; tag < kVisitorCount; ++tag) addVisitor(tag, drawn[std::size_t(tag)]);
}

void RoomLayer::addVisitor(std::int32_t tag, std::int32_t unitKind) {
  engine::Sprite* sprite = engine::Sprite::create(layoutPath("%s/obj/l/%02d.png", unitKind));
  if (!sprite) return;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  sprite->setTag(tag);
  sprite->setScale(kVisitorScale);
  const float x = visible.width * float(engine::uniformRandom());
  // Never inside the floor's edge, which stands above the bottom buttons: a body made there would
  // stay caught under it.
  const float y =
      std::max(visible.height * float(engine::uniformRandom()), RoomLayer::kFloorTop + kVisitorRadius);
  sprite->setPosition(x, y);

  auto* visitor = new NekoData{sprite, unitKind, 0, 0};
  if (engine::PhysicsWorld* physics = world()) {
    physics->addCircle(sprite, kVisitorRadius, visitorBody());
    applyGravityFlag(*visitor);
  }
  addChild(sprite, kVisitorZ);
  if (auto old = visitors.find(tag); old != visitors.end()) delete old->second;
  visitors[tag] = visitor;
}

// Gravity on: the world's gravity moves the visitor freely. Off: no gravity and a speed limit of
// 0, so it stays where it is put.
void RoomLayer::applyGravityFlag(NekoData& visitor) const {
  engine::PhysicsWorld* physics = world();
  engine::PhysicsBody* body = physics ? physics->bodyOf(visitor.sprite) : nullptr;
  if (!body) return;
  const bool on = GameData::getInstance()->getGravityFlg();
  body->setGravityEnabled(on);
  body->setVelocityLimit(on ? engine::kNoVelocityLimit : 0);
}

void RoomLayer::applyGravityFlagToAll() {
  for (auto& [tag, visitor] : visitors) applyGravityFlag(*visitor);
}

void RoomLayer::onAcceleration(const engine::Acceleration& reading) {
  engine::Scene* running = engine::Director::instance().getRunningScene();
  engine::PhysicsWorld* physics = running ? engine::PhysicsWorld::of(running) : nullptr;
  if (!physics) return;
  physics->setGravity({tiltAxis(reading.x), tiltAxis(reading.y)});
}

void RoomLayer::removeVisitor(std::int32_t tag) {
  auto it = visitors.find(tag);
  if (it == visitors.end()) return;
  NekoData* visitor = it->second;
  engine::Scene* running = engine::Director::instance().getRunningScene();
  if (engine::PhysicsWorld* physics = running ? engine::PhysicsWorld::of(running) : nullptr)
    physics->removeBody(physics->bodyOf(visitor->sprite));
  visitor->sprite->removeFromParent();
  visitors.erase(it);
  delete visitor;
}
