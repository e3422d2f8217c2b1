// One frame of the house, headless and without drawing: a RoomScene with its RoomLayer, five
// visitors falling under gravity onto the floor edge, the screen edges and the three furniture
// bodies, the header, walks decided as in play, the tutorial complete (play time counted, saves
// every 30 s). The visitors are lifted back to the top every 1.5 s (outside the timing) so that
// every measured frame simulates falls and bounces, not bodies at rest. The writable folder (save
// file and preferences, flushed every second of play) lies on a memory file system when the
// machine has one and TMPDIR is not set, so that the figure is the frame's own work and not the
// latency of a shared disk (on disk a frame here costs several times more, all of it in fsync).
// Prints BENCH house_tick_5_visitors <us> us.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "audio/AudioManager.h"
#include "bench_report.h"
#include "data/GameData.h"
#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/physics.h"
#include "engine/sprite.h"
#include "house/RoomLayer.h"
#include "house/RoomScene.h"
#include "support/harness.h"

namespace {

RoomLayer* runningHouse() {
  for (const auto& child : engine::Director::instance().getRunningScene()->getChildren())
    if (auto* layer = dynamic_cast<RoomLayer*>(child.get())) return layer;
  return nullptr;
}

void liftVisitors(RoomLayer* house) {
  engine::PhysicsWorld* world = engine::PhysicsWorld::of(house);
  const float H = engine::Director::instance().getVisibleSize().height;
  for (const auto& [tag, visitor] : house->getVisitors()) {
    visitor->sprite->setPosition(80.0f + 120.0f * float(tag), H - 150 - 40.0f * float(tag));
    if (engine::PhysicsBody* body = world->bodyOf(visitor->sprite)) body->setVelocity({0, 0});
  }
}

// How many visitors move downwards now.
int fallingVisitors(RoomLayer* house) {
  engine::PhysicsWorld* world = engine::PhysicsWorld::of(house);
  int falling = 0;
  for (const auto& [tag, visitor] : house->getVisitors())
    if (engine::PhysicsBody* body = world->bodyOf(visitor->sprite))
      falling += body->getVelocity().y < 0 ? 1 : 0;
  return falling;
}

void houseTick5Visitors(benchmark::State& state) {
  std::error_code ec;
  if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", ec)) setenv("TMPDIR", "/dev/shm", 0);
  velmora::testing::EngineHarness h;
  engine::Files::instance().setSearchPaths({VELMORA_CONTENT_OUT, VELMORA_CONTENT_SRC});
  engine::setRandomSource(std::make_shared<engine::SystemRandom>(7));
  auto sound = std::make_shared<engine::RecordingAudioEngine>(&engine::Director::instance().getTaskQueue());
  engine::setAudioEngine(sound);

  GameData* data = GameData::getInstance();
  data->init_db();
  data->setTutoStep(15);
  data->setGravityFlg(true);
  data->book = {{1, 2}, {4, 1}, {12, 3}, {27, 1}, {33, 1}};
  h.runScene(RoomScene::create());
  h.advance(0.5);  // past the opening wipe
  RoomLayer* house = runningHouse();
  if (!velmora::bench::require(state, house && house->getVisitors().size() == 5,
                               "the house opens with five visitors"))
    return;

  std::chrono::duration<double, std::micro> spent{0};
  int frame = 0, looked = 0, falls = 0;
  for (auto _ : state) {
    const int phase = frame++ % 45;
    if (phase == 0) liftVisitors(house);
    const auto start = std::chrono::steady_clock::now();
    engine::Director::instance().tick(1.0f / 30);
    spent += std::chrono::steady_clock::now() - start;
    // The frame after a lift, most visitors are on their way down.
    if (phase == 1) {
      ++looked;
      falls += fallingVisitors(house) >= 3 ? 1 : 0;
    }
  }
  if (velmora::bench::require(state, falls * 2 >= looked, "the visitors fall after the lifts"))
    state.counters["BENCH:house_tick_5_visitors:us"] = spent.count() / double(state.iterations());

  engine::Director::instance().reset();
  data->book.clear();
  engine::setAudioEngine(nullptr);
}
BENCHMARK(houseTick5Visitors)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

VELMORA_BENCH_MAIN()
