// One frame of the field screen, headless and without drawing: a GameScene with its MainLayer, 25
// grown units pulsing in their slots, both facility movers on their way, the header and the footer,
// the tutorial complete (so the frame also gives grow steps and runs the field's 0.5 s update with
// its redraws and saves, the way the game does). Prints BENCH field_tick_25_units <us> us.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "app/GameScene.h"
#include "audio/AudioManager.h"
#include "bench_report.h"
#include "data/GameData.h"
#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/sprite.h"
#include "field/MainLayer.h"
#include "support/harness.h"

namespace {

// Grown units of the game state, which the field shows in their slots.
int grownOnTheField() {
  int grown = 0;
  for (const auto& unit : GameData::getInstance()->units)
    grown += unit->getNowUnitGrow() == UNIT_GROW_FULL ? 1 : 0;
  return grown;
}

bool moving(const engine::Node* mover) { return mover && mover->getNumberOfRunningActions() > 0; }

void fieldTick25Units(benchmark::State& state) {
  velmora::testing::EngineHarness h;
  engine::Files::instance().setSearchPaths({VELMORA_CONTENT_OUT, VELMORA_CONTENT_SRC});
  engine::setRandomSource(std::make_shared<engine::SystemRandom>(7));  // movers and wobbles vary as in play
  auto sound = std::make_shared<engine::RecordingAudioEngine>(&engine::Director::instance().getTaskQueue());
  engine::setAudioEngine(sound);

  GameData* data = GameData::getInstance();
  data->setTutoStep(15);
  data->units.clear();
  for (int slot = 0; slot < 25; ++slot) {
    TumbitUnit* unit = TumbitUnit::create();
    unit->setMadIndex(slot);
    unit->setBaseDataFromPlist(1 + slot % 10);
    unit->choiceGrowType(0);
    unit->setNowUnitGrow(UNIT_GROW_FULL);
    unit->setNextGrowStep(1'000'000);  // stays grown while measured
    data->units.emplace_back(unit);
  }
  h.runScene(GameScene::create());
  h.advance(4.0);  // past the movers' start: both are moving
  MainLayer* field = engine::Director::instance().getRunningScene()->findChild<MainLayer>();
  if (!velmora::bench::require(state, field != nullptr, "the field opens") ||
      !velmora::bench::require(state, grownOnTheField() == 25, "25 grown units in the slots") ||
      !velmora::bench::require(state, moving(field->getShineSprite()) && moving(field->getWaterSprite()),
                               "both facility movers moving"))
    return;

  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) engine::Director::instance().tick(1.0f / 30);
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  if (velmora::bench::require(state, grownOnTheField() == 25, "the 25 units stay grown while measured"))
    state.counters["BENCH:field_tick_25_units:us"] = spent.count() / double(state.iterations());

  engine::Director::instance().reset();
  data->units.clear();
  engine::setAudioEngine(nullptr);
}
BENCHMARK(fieldTick25Units)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

VELMORA_BENCH_MAIN()
