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
#include "support/game_screen_test.h"

class AppTest : public velmora::testing::GameScreenTest {
 protected:

  // A unit of the first seed kind in slot `slot`, added to the field.
  TumbitUnit* plant(int slot) {
    TumbitUnit* unit = TumbitUnit::create();
    unit->setSeedType(1);
    unit->choiceGrowType(0);
    unit->setMadIndex(slot);
    GameData::getInstance()->units.emplace_back(unit);
    return unit;
  }

};
