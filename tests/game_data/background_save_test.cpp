// The process's game hands its saves to the writer thread: a save returns before its file work,
// writes the state as it was when called, in the order called, and whatever reads the file waits
// for the saves handed over before. The writer is held by a job of the test's own, so nothing here
// depends on how fast the disk is.
#include <gtest/gtest.h>

#include <future>

#include "data/GameData.h"
#include "data/SaveWriter.h"
#include "test_support.h"

namespace velmora::testing {
namespace {

class BackgroundSaveTest : public SaveTest {
 protected:
  void TearDown() override {
    release();
    GameData::waitForSaves();
    SaveTest::TearDown();
  }

  engine::RefPtr<GameData> backgroundGame() {
    auto data = startGame();
    data->setWritesInBackground(true);
    return data;
  }

  // Keeps the writer busy until release(): what is posted meanwhile waits behind it.
  void holdWriter() {
    gate_ = std::promise<void>();
    save::Writer::instance().post([opened = gate_.get_future().share()] { opened.wait(); });
    held_ = true;
  }
  void release() {
    if (held_) gate_.set_value();
    held_ = false;
  }

  int savedCoins() {
    auto reader = makeData();
    reader->init();
    reader->load_db();  // waits for the saves handed over before
    return reader->getCoin();
  }

 private:
  std::promise<void> gate_;
  bool held_ = false;
};

TEST_F(BackgroundSaveTest, ASaveReturnsBeforeItsFileWorkAndIsInTheFileOnceTheWriterHasRun) {
  auto data = backgroundGame();
  holdWriter();
  data->setCoin(321);
  data->save_coin_db();
  EXPECT_EQ(save::Writer::instance().pending(), 2u) << "the save waits behind the held writer";
  release();
  EXPECT_EQ(savedCoins(), 321);
}

TEST_F(BackgroundSaveTest, TheStateIsCopiedWhenTheSaveIsCalled) {
  auto data = backgroundGame();
  holdWriter();
  data->setCoin(5);
  data->save_coin_db();
  data->setCoin(9);  // after the call: a later save's business
  release();
  EXPECT_EQ(savedCoins(), 5);
}

TEST_F(BackgroundSaveTest, SavesReachTheFileInTheOrderCalled) {
  auto data = backgroundGame();
  holdWriter();
  for (int coins : {10, 20, 30}) {
    data->setCoin(coins);
    data->save_coin_db();
  }
  release();
  EXPECT_EQ(savedCoins(), 30);
}

}  // namespace
}  // namespace velmora::testing
