// A minute of field play on slow flash: every sync of the save takes 20 ms longer (the layer in
// slow_sync_vfs.h, under the save's cipher), as on a phone whose flash is slow. Headless without
// drawing, frames of 1/60 s paced to the wall clock so that the save's writer runs beside the
// frames as in play. The field (GameScene with its MainLayer, 25 grown units, grown again for the second
// half, the tutorial complete, every kind known) is harvested one slot a second (each harvest saves at once,
// again a second later with the coins, and the units after their redraw); at 30 s the machine screen
// opens and breaks (seeds into the stock and the save), and the field opens again. Each frame's
// time is the tick with the touches given to it. With VELMORA_BENCH_INLINE_SAVES set, the saves run
// inside the frame instead of on the save's writer thread, for comparison. Prints
//   BENCH field_frame_p99_slow_flash_ms <99th percentile> ms
//   BENCH field_frame_max_slow_flash_ms <slowest frame> ms
// The writable folder lies on a memory file system when the machine has one and TMPDIR is not set,
// so that the delay is the one added, not a shared disk's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "app/GameScene.h"
#include "bench_report.h"
#include "data/GameData.h"
#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/files.h"
#include "field/MainLayer.h"
#include "machine/MachineRules.h"
#include "machine/TapLayer.h"
#include "machine/TapScene.h"
#include "slow_sync_vfs.h"
#include "support/harness.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 60;
constexpr int kSeconds = 60;
constexpr int kFirstHarvest = 2;  // then one harvest a second
constexpr int kMachineAt = 30;    // the machine opens here
constexpr int kMachineFor = 4;    // seconds on the machine screen
constexpr auto kSlowSync = std::chrono::milliseconds(20);

int seedStock() {
  int total = 0;
  for (int kind = 1; kind <= GameData::kSeedKinds; ++kind) total += GameData::getInstance()->getSeedNum(kind);
  return total;
}

void growField(GameData* data) {
  data->units.clear();
  for (int slot = 0; slot < GameData::kSlots; ++slot) {
    TumbitUnit* unit = TumbitUnit::create();
    unit->setMadIndex(slot);
    unit->setBaseDataFromPlist(1 + slot % 10);
    unit->choiceGrowType(0);
    unit->setNowUnitGrow(UNIT_GROW_FULL);
    data->units.emplace_back(unit);
    // Known kinds: a harvest opens no discovery panel, which would take the next touches.
    if (data->isNew(unit->getGrowType())) data->addUnit(unit->getGrowType(), 1);
  }
}

engine::Node* slotNode(int index) {
  MainLayer* field = engine::Director::instance().getRunningScene()->findChild<MainLayer>();
  return field ? field->getMainNode()->findByPath("Sprite_Bg/Sprite_Mad_" + std::to_string(index + 1))
               : nullptr;
}

// The play, as what each frame does before its tick.
class Play {
 public:
  explicit Play(velmora::testing::EngineHarness& h) : h_(h) {}

  // Touches and scene changes for frame `n` (at n / 60 s).
  void before(int n) {
    const int second = n / 60, within = n % 60;
    auto& director = engine::Director::instance();
    const engine::Size visible = director.getVisibleSize();
    const engine::Vec2 machine(visible.width * 0.5f, visible.height * 0.4f);
    if (second == kMachineAt && within == 0) {
      GameData::getInstance()->setAlterUnitStep(TapLayer::kNotReady);
      director.replaceScene(TapScene::create());
    } else if (second == kMachineAt + 1 && within == 30) {
      // The breaking tap: its seeds go into the stock and the save at once.
      GameData::getInstance()->setAlterUnitTap(kMachineBreakingTap - 1);
      stockBefore_ = seedStock();
      h_.press(machine);
      h_.release(machine);
      broke_ = GameData::getInstance()->getAlterUnitStep() == TapLayer::kBroken;
    } else if (second == kMachineAt + kMachineFor && within == 0) {
      seedsSaved_ = seedStock() > stockBefore_;
      growField(GameData::getInstance());  // a grown field again, for the second half
      director.replaceScene(GameScene::create());
      slot_ = 0;
    } else if (second >= kFirstHarvest && (second < kMachineAt || second > kMachineAt + kMachineFor + 1) &&
               within == 0) {
      harvestNextSlot();
    } else if (lifted_ && within == 2) {
      if (engine::Node* slot = slotNode(touched_)) h_.release(h_.centreOf(slot));
      lifted_ = false;
    }
  }
  bool broke() const { return broke_ && seedsSaved_; }
  int harvests() const { return harvests_; }

 private:
  // One finger on the next slot of the field, lifted two frames later: one harvest a second.
  void harvestNextSlot() {
    engine::Node* slot = slotNode(slot_ % GameData::kSlots);
    if (!slot) return;
    touched_ = slot_ % GameData::kSlots;
    const int coins = GameData::getInstance()->getCoin();
    h_.press(h_.centreOf(slot));
    lifted_ = true;
    ++slot_;
    if (GameData::getInstance()->getCoin() > coins) ++harvests_;
  }

  velmora::testing::EngineHarness& h_;
  int slot_ = 0, touched_ = 0, harvests_ = 0;
  bool lifted_ = false;
  int stockBefore_ = 0;
  bool broke_ = false, seedsSaved_ = false;
};

void fieldFrameSlowFlash(benchmark::State& state) {
  std::error_code ec;
  if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", ec))
    setenv("TMPDIR", "/dev/shm", 0);
  velmora::bench::installSlowSync(kSlowSync);
  velmora::testing::EngineHarness h;
  engine::Files::instance().setSearchPaths({VELMORA_CONTENT_OUT, VELMORA_CONTENT_SRC});
  engine::setRandomSource(std::make_shared<engine::SystemRandom>(7));
  auto sound = std::make_shared<engine::RecordingAudioEngine>(&engine::Director::instance().getTaskQueue());
  engine::setAudioEngine(sound);

  GameData* data = GameData::getInstance();
  data->init_db();
  // For comparison: the saves' file work inside the frame, as before the writer thread.
  if (std::getenv("VELMORA_BENCH_INLINE_SAVES") != nullptr) data->setWritesInBackground(false);
  data->setTutoStep(15);
  data->setMadLevel(10);
  growField(data);
  data->save_db();
  GameData::waitForSaves();
  h.runScene(GameScene::create());
  h.advance(2.0);

  for (auto _ : state) {
    Play play(h);
    std::vector<double> frames;
    const std::uint64_t syncsBefore = velmora::bench::slowSyncCount();
    auto next = Clock::now();
    for (int n = 0; n < kSeconds * 60; ++n) {
      const auto start = Clock::now();
      play.before(n);
      engine::Director::instance().tick(float(kFrame));
      frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      next += std::chrono::microseconds(16'667);
      std::this_thread::sleep_until(next);
    }
    const std::uint64_t syncsInPlay = velmora::bench::slowSyncCount() - syncsBefore;
    GameData::waitForSaves();
    const bool onTheField = engine::Director::instance().getRunningScene()->findChild<MainLayer>() != nullptr;
    if (!velmora::bench::require(state, onTheField, "the field is open again after the machine") ||
        !velmora::bench::require(state, play.harvests() >= 40, "a harvest a second") ||
        !velmora::bench::require(state, play.broke(), "the machine breaks and its seeds reach the stock") ||
        !velmora::bench::require(state, syncsInPlay >= 60, "the minute's saves sync through the slow layer"))
      break;
    std::sort(frames.begin(), frames.end());
    state.counters["BENCH:field_frame_p99_slow_flash_ms:ms"] = frames[frames.size() * 99 / 100];
    state.counters["BENCH:field_frame_max_slow_flash_ms:ms"] = frames.back();
  }

  engine::Director::instance().reset();
  data->units.clear();
  engine::setAudioEngine(nullptr);
}
BENCHMARK(fieldFrameSlowFlash)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

VELMORA_BENCH_MAIN()
