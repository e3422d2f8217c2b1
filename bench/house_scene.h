// The house as the house and physics benchmarks run it: the game's own RoomScene and RoomLayer on
// the shipped content (edges, furniture and visitors made by the game's house code, never copied
// here), gravity on and the tutorial complete; and where to lift the visitors so that every measured
// frame simulates falls: spots inside the edges and clear of the furniture, found from the world's
// own static bodies for any number of visitors. Header only; main thread.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "audio/AudioManager.h"
#include "data/ContentCounts.h"
#include "data/GameData.h"
#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/physics.h"
#include "engine/sprite.h"
#include "house/RoomLayer.h"
#include "house/RoomScene.h"
#include "support/harness.h"

namespace velmora::bench {

// The writable folder (save file and preferences, flushed every second of play) on a memory file
// system when the machine has one and TMPDIR is not set, so that a figure is the frame's own work
// and not the latency of a shared disk. Call before the harness makes its folder.
inline void preferMemoryTempDir() {
  std::error_code ec;
  if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", ec))
    setenv("TMPDIR", "/dev/shm", 0);
}

// Opens the house past its opening wipe, with a book of as many kinds as the house has visitors
// (or every kind).
// Returns the layer, or null when the house did not open.
inline RoomLayer* openHouse(velmora::testing::EngineHarness& h) {
  engine::Files::instance().setSearchPaths({VELMORA_CONTENT_OUT, VELMORA_CONTENT_SRC});
  engine::setRandomSource(std::make_shared<engine::SystemRandom>(7));
  engine::setAudioEngine(
      std::make_shared<engine::RecordingAudioEngine>(&engine::Director::instance().getTaskQueue()));
  GameData* data = GameData::getInstance();
  data->init_db();
  data->setTutoStep(15);
  data->setGravityFlg(true);
  data->book.clear();
  for (int kind = 1; kind <= std::min(content::kHouseVisitors, content::kUnitKinds); ++kind)
    data->book[kind] = 1;
  h.runScene(RoomScene::create());
  h.advance(0.5);  // past the opening wipe: edges and furniture are in the world
  for (const auto& child : engine::Director::instance().getRunningScene()->getChildren())
    if (auto* layer = dynamic_cast<RoomLayer*>(child.get())) return layer;
  return nullptr;
}

inline void closeHouse() {
  engine::Director::instance().reset();
  GameData::getInstance()->book.clear();
  engine::setAudioEngine(nullptr);
}

struct Box {
  float left, bottom, right, top;
  bool overlaps(const Box& o) const {
    return left < o.right && o.left < right && bottom < o.top && o.bottom < top;
  }
};

// The scene-space bounds of every static body (the edges and the furniture).
inline std::vector<Box> staticBounds(const engine::PhysicsWorld& world) {
  std::vector<Box> boxes;
  for (engine::PhysicsBody* body : world.getBodies()) {
    if (body->isDynamic()) continue;
    const engine::Vec2 at = body->getPosition();
    const engine::BodyShape shape = body->getShape();
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    if (shape.circle) {
      box = {at.x + shape.centre.x - shape.radius, at.y + shape.centre.y - shape.radius,
             at.x + shape.centre.x + shape.radius, at.y + shape.centre.y + shape.radius};
    }
    for (engine::Vec2 v : shape.vertices) {
      box.left = std::min(box.left, at.x + v.x), box.right = std::max(box.right, at.x + v.x);
      box.bottom = std::min(box.bottom, at.y + v.y), box.top = std::max(box.top, at.y + v.y);
    }
    boxes.push_back(box);
  }
  return boxes;
}

// Whether a circle at `centre` lies on screen, clear of every static body.
inline bool isClear(const engine::PhysicsWorld& world, engine::Vec2 centre, float radius) {
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const Box circle{centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius};
  if (circle.left < 0 || circle.bottom < 0 || circle.right > visible.width || circle.top > visible.height)
    return false;
  for (const Box& box : staticBounds(world))
    if (box.overlaps(circle)) return false;
  return true;
}

// Centres for `count` circles of `radius`, from the top of the screen down, row by row, apart from
// each other and clear of every static body; nullopt when the screen has no room for them all.
inline std::optional<std::vector<engine::Vec2>> liftSpots(const engine::PhysicsWorld& world, int count,
                                                          float radius) {
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const float step = 2 * radius + 4;  // a small gap, so that no two start in contact
  std::vector<engine::Vec2> spots;
  for (float y = visible.height - radius - 1; y >= radius && int(spots.size()) < count; y -= step)
    for (float x = radius + 1; x + radius <= visible.width && int(spots.size()) < count; x += step)
      if (isClear(world, {x, y}, radius)) spots.push_back({x, y});
  if (int(spots.size()) < count) return std::nullopt;
  return spots;
}

// The house's visitors with their bodies, in tag order.
struct Visitor {
  engine::Sprite* sprite;
  engine::PhysicsBody* body;
};
inline std::vector<Visitor> visitorsOf(RoomLayer* house) {
  engine::PhysicsWorld* world = engine::PhysicsWorld::of(house);
  std::vector<Visitor> all;
  for (const auto& [tag, visitor] : house->getVisitors())
    all.push_back({visitor->sprite, world ? world->bodyOf(visitor->sprite) : nullptr});
  return all;
}

// The radius of the largest visitor body (every visitor is a circle).
inline float visitorRadius(const std::vector<Visitor>& visitors) {
  float radius = 0;
  for (const Visitor& v : visitors)
    if (v.body) radius = std::max(radius, v.body->getShape().radius);
  return radius;
}

}  // namespace velmora::bench
