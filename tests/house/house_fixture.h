// The house on the project's real content: a headless engine, a recording sound engine, a fresh
// save file and a game state with a known book, entered the way the field does it (a RoomScene
// that adds its RoomLayer). Random numbers are scripted: the fixture queues the five draws and
// the ten start coordinates of the visitors before entering.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "audio/AudioManager.h"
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

  // Queues the visitors' draws (u per draw) and start positions (x, y in points) and enters.
  RoomLayer* enterHouse(const std::vector<double>& draws = {0, 0, 0, 0, 0},
                        const std::vector<engine::Vec2>& starts = defaultStarts()) {
    for (double u : draws) h.random().push(u);
    const engine::Size v = visible();
    for (engine::Vec2 p : starts) h.random().push({p.x / v.width, p.y / v.height});
    engine::Scene* scene = RoomScene::create();
    if (engine::Director::instance().getRunningScene() == nullptr) {
      h.runScene(scene);
    } else {
      engine::Director::instance().replaceScene(scene);
      h.tick();
    }
    return house();
  }

  static std::vector<engine::Vec2> defaultStarts() {
    return {{100, 400}, {220, 600}, {340, 800}, {460, 500}, {560, 700}};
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
