// The base of the game's screen tests: a ScreenTest whose game singletons start every case as a
// fresh launch would. The sound facade stops its music and reads the volumes again, and the game
// state is built anew from a first-start save file in this case's writable folder, so no case sees
// coins, volumes or units an earlier case of the same process left behind.
#pragma once

#include "support/screen_test.h"

namespace velmora::testing {

// Puts AudioManager and GameData back to a first start (see above); the fixtures call it.
void resetGameSingletons();

class GameScreenTest : public ScreenTest {
 protected:
  using ScreenTest::ScreenTest;
  void SetUp() override;
  void TearDown() override;
};

}  // namespace velmora::testing
