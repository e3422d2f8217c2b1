// A headless engine with the project's content (generated and source), a recording sound engine,
// a fresh save file in the temporary writable folder and a game state reset to a known start. The
// field is entered the way the game does it: a GameScene that adds its MainLayer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/GameScene.h"
#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/jni.h"
#include "field/MainLayer.h"
#include "support/game_screen_test.h"

class FieldTest : public velmora::testing::GameScreenTest {
 protected:
  explicit FieldTest(engine::Size frame = {640, 960}) : GameScreenTest(frame) {}

  void SetUp() override {
    GameScreenTest::SetUp();
    GameData* data = GameData::getInstance();  // a first start (GameScreenTest), then the field's
    data->units.clear();
    data->book.clear();
    data->setCoin(300);
    data->setTutoStep(15);
    data->setShineLevel(1);
    data->setWaterLevel(1);
    data->setShowFirstTime(true);
    data->setBgmCheckFlg(true);

    // Every call to the Java side, as "method(arg,...)"; there is no JVM here, so each call takes
    // the bridge's no-JVM path and the game goes on with its default.
    bridgeObserver = engine::jni::addCallObserver([this](const engine::jni::CallRecord& call) {
      std::string text = call.method + "(";
      for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i) text += ",";
        std::visit(
            [&text](const auto& v) {
              if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                text += v;
              else
                text += std::to_string(v);
            },
            call.args[i].value());
      }
      bridgeCalls.push_back(text + ")");
    });
  }
  void TearDown() override {
    engine::jni::removeCallObserver(bridgeObserver);
    GameScreenTest::TearDown();
  }

  // Runs a new field scene and returns its field.
  MainLayer* enterField() {
    GameScene* scene = GameScene::create();
    if (engine::Director::instance().getRunningScene() == nullptr) {
      h.runScene(scene);
    } else {
      engine::Director::instance().replaceScene(scene);
      h.tick();
    }
    return field();
  }

  MainLayer* field() const {
    engine::Scene* scene = engine::Director::instance().getRunningScene();
    return scene ? scene->findChild<MainLayer>() : nullptr;
  }

  // A grown unit of seed kind 1 (its first kind) in `slot`, added to the game state.
  TumbitUnit* plant(int slot, S_UNIT_GROW stage = UNIT_GROW_FULL) {
    TumbitUnit* unit = TumbitUnit::create();
    unit->setMadIndex(slot);
    unit->setBaseDataFromPlist(1);
    unit->choiceGrowType(0);
    unit->setNowUnitGrow(stage);
    GameData::getInstance()->units.emplace_back(unit);
    return unit;
  }

  int bridgeCount(const std::string& call) const {
    int n = 0;
    for (const auto& c : bridgeCalls)
      if (c == call) ++n;
    return n;
  }

  std::vector<std::string> bridgeCalls;
  int bridgeObserver = -1;
};

// The state as the game would load it from the save file now: a second GameData, not the process
// singleton, reading this test's save file.
struct ReopenedSave {
  ReopenedSave() : data(new GameData()) {
    data->init();
    data->load_db();
  }
  ~ReopenedSave() { data->release(); }
  ReopenedSave(const ReopenedSave&) = delete;
  ReopenedSave& operator=(const ReopenedSave&) = delete;
  GameData* operator->() const { return data; }
  GameData* data;
};
