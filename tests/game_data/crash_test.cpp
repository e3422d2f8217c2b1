// A process killed in the middle of saving leaves the old or the new state, whole.
#include "data/GameData.h"
#include "data/SaveDatabase.h"

#include "test_support.h"

#include <velmora/build_settings.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::testing {
namespace {

// State n: n coins, n % 25 + 1 units that all stand at grow step n, and n in the book under kind 1.
void setState(GameData& data, int n) {
  data.setCoin(n);
  data.units.clear();
  for (int slot = 0; slot < n % 25 + 1; ++slot) {
    TumbitUnit* unit = TumbitUnit::create();
    unit->setMadIndex(slot);
    unit->setSeedType(1);
    unit->setGrowType(7);
    unit->setNowGrowStep(n);
    unit->setNextGrowStep(n + slot);
    data.units.emplace_back(unit);
  }
  data.book[1] = n;
}

// True when the loaded state is exactly one state n; `n` receives it.
::testing::AssertionResult isWholeState(const GameData& data, int& n) {
  n = data.getCoin();
  if (n == 300 && data.units.empty() && data.book.empty()) return ::testing::AssertionSuccess();
  if (data.units.size() != std::size_t(n % 25 + 1)) {
    return ::testing::AssertionFailure() << "coins " << n << " but " << data.units.size() << " units";
  }
  for (std::size_t slot = 0; slot < data.units.size(); ++slot) {
    const auto& unit = data.units[slot];
    if (unit->getMadIndex() != int(slot) || unit->getNowGrowStep() != n ||
        unit->getNextGrowStep() != n + int(slot)) {
      return ::testing::AssertionFailure() << "coins " << n << " but unit " << slot << " at step "
                                           << unit->getNowGrowStep();
    }
  }
  auto entry = data.book.find(1);
  if (entry == data.book.end() || entry->second != n) {
    return ::testing::AssertionFailure() << "coins " << n << " but another book count";
  }
  return ::testing::AssertionSuccess();
}

class SaveCrash : public SaveTest {};

TEST_F(SaveCrash, KilledWhileSavingLeavesTheOldOrTheNewState) {
  startGame();
  int last = 300;
  int advanced = 0;
  for (int round = 0; round < 40; ++round) {
    int firstSaveDone[2];
    ASSERT_EQ(pipe(firstSaveDone), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(firstSaveDone[0]);
      auto data = startGame();
      int n = data->getCoin();
      for (int i = 0; i < 1'000'000; ++i) {
        setState(*data, ++n);
        data->save_book_db();
        if (i == 0) {
          char done = 1;
          (void)!write(firstSaveDone[1], &done, 1);
        }
      }
      _exit(0);
    }
    close(firstSaveDone[1]);
    // Every fourth round waits for a finished save, so the run always sees progress.
    if (round % 4 == 3) {
      char done = 0;
      ASSERT_EQ(read(firstSaveDone[0], &done, 1), 1);
    }
    close(firstSaveDone[0]);
    // Varied moments: from before the child's first save to deep into its loop.
    usleep(useconds_t(300 + (round * 7919) % 40000));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(save::inspectFile({hdbPath(), build::kDbPassphrase, false}), save::FileState::Valid)
        << "round " << round;
    auto data = startGame();
    ASSERT_FALSE(std::filesystem::exists(hdbPath() + ".damaged")) << "round " << round;
    int n = 0;
    ASSERT_TRUE(isWholeState(*data, n)) << "round " << round;
    EXPECT_GE(n, last) << "a committed save was lost";
    if (round % 4 == 3) {
      EXPECT_GT(n, last) << "round " << round;
    }
    if (n > last) ++advanced;
    last = n;
  }
  EXPECT_GT(advanced, 0) << "no child ever finished a save";
}

}  // namespace
}  // namespace velmora::testing
