// The house on the project's real content: a headless engine, a recording sound engine, a fresh
// save file and a game state with a known book, entered the way the field does it (a RoomScene
// that adds its RoomLayer). Random numbers are scripted: the fixture queues one draw and one start
// position (two numbers) for every visitor the house brings (content::kHouseVisitors), before
// entering. A case names the draws and starts it cares about; the fixture fills in the rest.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "audio/AudioManager.h"
#include "data/ContentCounts.h"
#include "data/GameData.h"
#include "engine/audio.h"
#include "engine/capture.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/jni.h"
#include "engine/physics.h"
#include "engine/sprite.h"
#include "house/RoomLayer.h"
#include "house/RoomScene.h"
#include "support/game_screen_test.h"

class HouseTest : public velmora::testing::GameScreenTest {
 protected:
  explicit HouseTest(engine::Size frame = {640, 960}) : GameScreenTest(frame) {}

  void SetUp() override {
    GameScreenTest::SetUp();

    GameData* data = GameData::getInstance();
    data->init_db();
    data->units.clear();
    data->book = {{3, 2}, {7, 1}};
    data->setCoin(1234);
    data->setTutoStep(15);
    data->setGravityFlg(true);
    // Furniture beside the room (the house keeps pieces below its header, not beside it), so that
    // falls in these tests meet only the edges.
    data->setChestPos({-1000, 3000});
    data->setTablePos({-1000, 3000});
    data->setAttachmentPos({-1000, 3000});
    engine::Director::instance().getAccelerometer().setEnabled(false);

    bridgeObserver = engine::jni::addCallObserver([this](const engine::jni::CallRecord& call) {
      bridgeCalls.push_back(call.method);
      const auto* text = call.args.empty() ? nullptr : std::get_if<std::string>(&call.args[0].value());
      bridgeTexts[call.method].push_back(text ? *text : "");
    });
  }

  void TearDown() override {
    // A capture still waiting is answered (as failed) before the next case.
    engine::ScreenCapture::instance().frameDrawn({});
    engine::ScreenCapture::instance().waitForWriters();
    engine::jni::removeCallObserver(bridgeObserver);
    GameData* data = GameData::getInstance();
    data->book.clear();
    data->setGravityFlg(false);
    data->setChestPos({120, 590});
    data->setTablePos({500, 460});
    data->setAttachmentPos({310, 200});
    engine::Director::instance().getAccelerometer().setEnabled(false);
    GameScreenTest::TearDown();
  }

  static constexpr int kVisitors = content::kHouseVisitors;

  // Queues the visitors' draws (u per draw; 0 for the visitors after the given ones) and start
  // positions (x, y in points; defaultStart for the visitors after the given ones) and enters.
  RoomLayer* enterHouse(const std::vector<double>& draws = {}, const std::vector<engine::Vec2>& starts = {}) {
    for (int i = 0; i < kVisitors; ++i) h.random().push(i < int(draws.size()) ? draws[std::size_t(i)] : 0.0);
    const engine::Size v = visible();
    for (int i = 0; i < kVisitors; ++i) {
      const engine::Vec2 p = i < int(starts.size()) ? starts[std::size_t(i)] : defaultStart(i);
      h.random().push({p.x / v.width, p.y / v.height});
    }
    engine::Scene* scene = RoomScene::create();
    if (engine::Director::instance().getRunningScene() == nullptr) {
      h.runScene(scene);
    } else {
      engine::Director::instance().replaceScene(scene);
      h.tick();
    }
    return house();
  }

  // Visitor i's start: the first five across the screen at different heights; more above them.
  static engine::Vec2 defaultStart(int i) {
    if (i < 5) return {100.0f + 120.0f * float(i), 400.0f + 100.0f * float((2 * i) % 5)};
    return {160.0f + 120.0f * float((i - 5) % 4), std::max(70.0f, 890.0f - 110.0f * float((i - 5) / 4))};
  }

  // The house's rules for its visitors at rest, for any number of them. Each is at rest (neither
  // falling nor rising), wholly inside the edges (which lie 10 points inside the screen), supported
  // towards `down` by the edge on that side or by another visitor it touches, and reachable by a
  // drag: a press somewhere on it picks it.
  void expectVisitorsAtRest(engine::Vec2 down) {
    const engine::Size v = visible();
    const auto& visitors = house()->getVisitors();
    ASSERT_EQ(int(visitors.size()), kVisitors);
    for (const auto& [tag, record] : visitors) {
      SCOPED_TRACE("visitor " + std::to_string(tag) + " of " + std::to_string(kVisitors));
      engine::PhysicsBody* body = world()->bodyOf(record->sprite);
      ASSERT_NE(body, nullptr);
      const engine::Vec2 at = body->getPosition();
      const float r = radiusOf(body);
      EXPECT_LT(std::abs(dot(body->getVelocity(), down)), 1.0f) << "at rest, at " << at.x << ", " << at.y;
      EXPECT_GE(at.x, kSide + r - kSlop) << "past the left edge";
      EXPECT_LE(at.x, v.width - kSide - r + kSlop) << "past the right edge";
      EXPECT_GE(at.y, kFloor + r - kSlop) << "past the floor";
      EXPECT_LE(at.y, v.height - kSide - r + kSlop) << "past the ceiling";
      EXPECT_TRUE(isSupported(tag, down)) << "resting on nothing, at " << at.x << ", " << at.y;
      EXPECT_TRUE(isReachableByADrag(tag)) << "no press picks it, at " << at.x << ", " << at.y;
    }
  }

  RoomLayer* house() const {
    engine::Scene* scene = engine::Director::instance().getRunningScene();
    if (!scene) return nullptr;
    for (const auto& child : scene->getChildren())
      if (auto* layer = dynamic_cast<RoomLayer*>(child.get())) return layer;
    return nullptr;
  }

  engine::PhysicsWorld* world() const { return engine::PhysicsWorld::of(engine::Director::instance().getRunningScene()); }

  engine::Sprite* visitor(int tag) const {
    const auto& visitors = house()->getVisitors();
    auto it = visitors.find(tag);
    return it == visitors.end() ? nullptr : it->second->sprite;
  }

  RoomLayer::NekoData* record(int tag) const {
    const auto& visitors = house()->getVisitors();
    auto it = visitors.find(tag);
    return it == visitors.end() ? nullptr : it->second;
  }

  engine::Vec2 bodyPosition(int tag) const { return world()->bodyOf(visitor(tag))->getPosition(); }

  static float radiusOf(engine::PhysicsBody* body) { return body->getShape().radius; }
  static float dot(engine::Vec2 a, engine::Vec2 b) { return a.x * b.x + a.y * b.y; }

  // Whether visitor `tag` lies against the edge towards `down`, or against another visitor lower
  // along `down`.
  bool isSupported(int tag, engine::Vec2 down) const {
    engine::PhysicsBody* body = world()->bodyOf(visitor(tag));
    const engine::Vec2 at = body->getPosition();
    const float r = radiusOf(body);
    const engine::Size v = visible();
    // How far the visitor could still go along `down` before meeting that edge.
    const float room = down.x < 0   ? at.x - r - kSide
                       : down.x > 0 ? v.width - kSide - r - at.x
                       : down.y < 0 ? at.y - r - kFloor
                                    : v.height - kSide - r - at.y;
    if (room < kSlop) return true;
    for (const auto& [other, record] : house()->getVisitors()) {
      if (other == tag) continue;
      engine::PhysicsBody* below = world()->bodyOf(record->sprite);
      const engine::Vec2 to = below->getPosition() - at;
      if (to.length() <= r + radiusOf(below) + kSlop && dot(to, down) > 0) return true;
    }
    return false;
  }

  // Whether a press somewhere on visitor `tag` picks it for a drag: its picture's box is tried on a
  // grid (a button or a visitor in front may cover part of it). Each press is released at once far
  // off screen, so that a button it landed on is not clicked and nothing moves.
  bool isReachableByADrag(int tag) {
    const engine::Rect box = visitor(tag)->getBoundingBox();
    for (int i = 1; i < 6; ++i)
      for (int j = 1; j < 6; ++j) {
        const engine::Vec2 p = house()->convertToWorldSpace(engine::Vec2{
            box.minX() + box.size.width * float(i) / 6, box.minY() + box.size.height * float(j) / 6});
        h.press(p);
        const bool picked = house()->isDragging() && house()->getDraggedTag() == tag;
        h.release({-1000, -1000});
        if (picked) return true;
      }
    return false;
  }

  // What Box2D lets resting bodies overlap, and a little more, in points.
  static constexpr float kSlop = 1.5f;
  // The house's edges: the floor raised so a resting visitor shows its whole picture, the others
  // a small inset inside the screen.
  static constexpr float kFloor = RoomLayer::kFloorTop;
  static constexpr float kSide = RoomLayer::kEdgeInset;

  // Serves the pending capture with a picture of w × h pixels of one colour, then runs a frame so
  // that the answer arrives.
  void answerCapture(int w, int hgt, std::uint8_t red = 200) {
    engine::ScreenCapture::instance().frameDrawn([=](int& width, int& height, std::vector<std::uint8_t>& rgba) {
      width = w;
      height = hgt;
      rgba.assign(std::size_t(w) * std::size_t(hgt) * 4, 255);
      for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = red;
      return true;
    });
    engine::ScreenCapture::instance().waitForWriters();
    h.tick();
  }

  std::vector<std::string> bridgeCalls;
  // The first argument of each bridge call, as text ("" when it is not one), by method.
  std::map<std::string, std::vector<std::string>> bridgeTexts;
  int bridgeObserver = -1;
};
