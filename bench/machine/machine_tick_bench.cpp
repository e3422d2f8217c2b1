// One frame of the seed machine screen during a break, headless and without drawing: a TapScene
// with its TapLayer, the tutorial complete, the machine at level 10. Only the frames from the
// breaking tap until the next machine comes in are timed: the breaking tap (which adds the seeds
// to the stock and saves it; timed as one sample with the frames it takes), the breaking animation
// with its seed display, the last hit effects, the seed's flight and its arrival. The frames of an
// intact machine are not timed.
// The writable folder (save file and preferences, flushed every second of play) lies on a memory
// file system when the machine has one and TMPDIR is not set, so that the figure is the frame's own
// work and not the latency of a shared disk (on disk the two writes of a cycle, all fsync, make the
// mean several times larger). Prints BENCH machine_tick_break <us> us (the mean) and
// machine_tick_break_median <us> us (a frame without either write).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <memory>

#include "audio/AudioManager.h"
#include "bench_report.h"
#include "data/GameData.h"
#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/files.h"
#include "machine/MachineRules.h"
#include "machine/TapLayer.h"
#include "machine/TapScene.h"
#include "support/harness.h"

namespace {

bool breaking() {
  const int state = GameData::getInstance()->getAlterUnitStep();
  return state == TapLayer::kBroken || state == TapLayer::kEjected;
}

// Untimed: a machine ready for taps. Then the breaking tap, whose time goes to `tap`. False when
// the tap did not break it.
bool startBreak(velmora::testing::EngineHarness& h, std::chrono::duration<double, std::micro>& tap) {
  for (int i = 0; i < 120 && GameData::getInstance()->getAlterUnitStep() != TapLayer::kIntact; ++i) h.tick();
  GameData::getInstance()->setAlterUnitTap(kMachineBreakingTap - 1);
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const auto start = std::chrono::steady_clock::now();
  h.touch(engine::Vec2(visible.width * 0.5f, visible.height * 0.4f));
  tap = std::chrono::steady_clock::now() - start;
  return GameData::getInstance()->getAlterUnitStep() == TapLayer::kBroken;
}

int seedStock() {
  int total = 0;
  for (int kind = 1; kind <= 10; ++kind) total += GameData::getInstance()->getSeedNum(kind);
  return total;
}

void machineTickBreak(benchmark::State& state) {
  std::error_code ec;
  if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", ec)) setenv("TMPDIR", "/dev/shm", 0);
  velmora::testing::EngineHarness h;
  engine::Files::instance().setSearchPaths({VELMORA_CONTENT_OUT, VELMORA_CONTENT_SRC});
  engine::setRandomSource(std::make_shared<engine::SystemRandom>(7));  // seed kinds and jumps vary as in play
  auto sound = std::make_shared<engine::RecordingAudioEngine>(&engine::Director::instance().getTaskQueue());
  engine::setAudioEngine(sound);

  GameData* data = GameData::getInstance();
  data->init_db();
  data->setTutoStep(15);
  data->setMadLevel(10);
  data->setAlterUnitStep(TapLayer::kNotReady);
  data->setAlterUnitTap(0);
  data->units.clear();
  h.runScene(TapScene::create());
  h.advance(1.0);  // past the opening wipe and "tapOk"

  std::chrono::duration<double, std::micro> spent{0};
  std::vector<double> frames;
  for (auto _ : state) {
    if (!breaking()) {
      // The breaking tap puts the break's seeds into the stock (and the save).
      const int stockBefore = seedStock();
      std::chrono::duration<double, std::micro> tap{0};
      if (!velmora::bench::require(state, startBreak(h, tap),
                                   "the tap before the breaking tap count breaks the machine") ||
          !velmora::bench::require(state, seedStock() > stockBefore, "each break's seeds reach the stock"))
        break;
      spent += tap;
      frames.push_back(tap.count());
    }
    const auto start = std::chrono::steady_clock::now();
    engine::Director::instance().tick(1.0f / 30);
    const std::chrono::duration<double, std::micro> one = std::chrono::steady_clock::now() - start;
    spent += one;
    frames.push_back(one.count());
  }
  const bool measured = !state.error_occurred();
  if (measured) {
    state.counters["BENCH:machine_tick_break:us"] = spent.count() / double(frames.size());
    // The mean carries the two writes of each cycle (the stock saved at the break, the play time's
    // "saveTime" flushed once a second); the median is a frame without them.
    std::nth_element(frames.begin(), frames.begin() + std::ptrdiff_t(frames.size() / 2), frames.end());
    state.counters["BENCH:machine_tick_break_median:us"] = frames[frames.size() / 2];
  }

  engine::Director::instance().reset();
  engine::setAudioEngine(nullptr);
}
BENCHMARK(machineTickBreak)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

VELMORA_BENCH_MAIN()
