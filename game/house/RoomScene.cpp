/*
 * Sets up a physics world in init and adds the room layer on entry, so the layer finds the world
 * ready.
 */
#include "house/RoomScene.h"

#include "engine/physics.h"
#include "house/RoomLayer.h"

namespace {
constexpr float kWorldSpeed = 6.0f;
}  // namespace

RoomScene* RoomScene::create() { return engine::create<RoomScene>(); }

bool RoomScene::init() {
  if (!PlayTimeScene::init()) return false;
  // Must precede initPhysicsWorld, which looks this world up and does nothing without one.
  engine::PhysicsWorld::attachTo(*this);
  initPhysicsWorld();
  return true;
}

void RoomScene::initPhysicsWorld() {
  engine::PhysicsWorld* world = engine::PhysicsWorld::of(this);
  if (!world) return;
  // Only the starting pull; RoomLayer::onAcceleration replaces it with the tilt's.
  world->setGravity({0, -RoomLayer::kGravity});
  world->setSpeed(kWorldSpeed);
}

void RoomScene::onEnter() {
  PlayTimeScene::onEnter();
  if (RoomLayer* layer = RoomLayer::create()) addChild(layer);
  scheduleUpdate();
}

void RoomScene::onExit() {
  unscheduleUpdate();
  PlayTimeScene::onExit();
}
