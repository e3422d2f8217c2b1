// A headless engine with the project's content (generated and source), a recording sound engine
// and a fresh save in the temporary writable folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "data/GameData.h"
#include "engine/audio.h"
#include "engine/files.h"
#include "support/harness.h"

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    engine::Files::instance().setSearchPaths({VELMORA_CONTENT_OUT, std::string(source) + "/content"});
    sound = std::make_shared<engine::RecordingAudioEngine>(&engine::Director::instance().getTaskQueue());
    engine::setAudioEngine(sound);
  }
  void TearDown() override { engine::setAudioEngine(nullptr); }

  // A unit of the first seed kind in slot `slot`, added to the field.
  TumbitUnit* plant(int slot) {
    TumbitUnit* unit = TumbitUnit::create();
    unit->setSeedType(1);
    unit->choiceGrowType(0);
    unit->setMadIndex(slot);
    GameData::getInstance()->units.emplace_back(unit);
    return unit;
  }

  bool played(const std::string& path) const {
    for (const auto& p : sound->plays())
      if (p.path == path) return true;
    return false;
  }

  velmora::testing::EngineHarness h;
  std::shared_ptr<engine::RecordingAudioEngine> sound;
};
