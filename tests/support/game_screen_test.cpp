#include "support/game_screen_test.h"

#include "audio/AudioManager.h"
#include "data/GameData.h"

namespace velmora::testing {

void resetGameSingletons() {
  AudioManager* audio = AudioManager::getInstance();
  audio->stopBgm();
  audio->init();
  GameData* data = GameData::getInstance();
  // The load adds to these (units, book entries, owned furniture) rather than replacing them, so
  // they are emptied first, or pieces an earlier case bought would still be owned.
  data->units.clear();
  data->book.clear();
  data->furniture.clear();
  data->seedNum.fill(0);
  data->init_db();
  data->init();
  data->load_db();
}

void GameScreenTest::SetUp() {
  ScreenTest::SetUp();
  resetGameSingletons();
}

void GameScreenTest::TearDown() {
  // The units hold nodes of this case's scene; they go before the next case's engine starts.
  GameData::getInstance()->units.clear();
  AudioManager::getInstance()->stopBgm();
  ScreenTest::TearDown();
}

}  // namespace velmora::testing
