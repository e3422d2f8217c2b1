// One frame of the house, headless and without drawing: the game's RoomScene with its RoomLayer,
// its visitors (as many as the house draws) falling under gravity onto the floor edge, the screen
// edges and the furniture bodies, the header, walks decided as in play, the tutorial complete
// (play time counted, saves every 30 s). The visitors are lifted back to the top every 1.5 s
// (outside the timing), to spots inside the edges and clear of the furniture, so that every
// measured frame simulates falls and bounces, not bodies at rest or stuck in a wall. The writable
// folder lies on a memory file system when the machine has one and TMPDIR is not set (on disk a
// frame here costs several times more, all of it in fsync).
// Prints BENCH house_tick <us> us.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_report.h"
#include "house_scene.h"

namespace {

using velmora::bench::Visitor;

// Puts the visitors on their spots at rest; true when every body is then wholly inside the edges
// and clear of the furniture (the body follows its node at once).
bool lift(const engine::PhysicsWorld& world, const std::vector<Visitor>& visitors,
          const std::vector<engine::Vec2>& spots, float radius) {
  bool clear = true;
  for (std::size_t i = 0; i < visitors.size(); ++i) {
    visitors[i].sprite->setPosition(spots[i]);
    visitors[i].body->setVelocity({0, 0});
    clear = clear && velmora::bench::isClear(world, visitors[i].body->getPosition(), radius);
  }
  return clear;
}

// Where the visitors are now.
std::vector<engine::Vec2> positionsOf(const std::vector<Visitor>& visitors) {
  std::vector<engine::Vec2> at;
  for (const Visitor& v : visitors) at.push_back(v.body->getPosition());
  return at;
}

// Whether every visitor moved during the frame (falling, or walking as in play) and none has its
// centre past an edge or inside a piece of furniture.
bool allMovingInside(const engine::PhysicsWorld& world, const std::vector<Visitor>& visitors,
                     const std::vector<engine::Vec2>& before) {
  for (std::size_t i = 0; i < visitors.size(); ++i) {
    const engine::Vec2 now = visitors[i].body->getPosition();
    if (now.distance(before[i]) < 0.5f || !velmora::bench::isClear(world, now, 0)) return false;
  }
  return true;
}

void houseTick(benchmark::State& state) {
  velmora::bench::preferMemoryTempDir();
  velmora::testing::EngineHarness h;
  RoomLayer* house = velmora::bench::openHouse(h);
  const std::vector<Visitor> visitors = house ? velmora::bench::visitorsOf(house) : std::vector<Visitor>{};
  if (!velmora::bench::require(
          state, house && int(visitors.size()) == content::kHouseVisitors,
          "the house opens with its " + std::to_string(content::kHouseVisitors) + " visitors"))
    return;
  engine::PhysicsWorld& world = *engine::PhysicsWorld::of(house);
  const float radius = velmora::bench::visitorRadius(visitors);
  const auto spots = velmora::bench::liftSpots(world, int(visitors.size()), radius);
  if (!velmora::bench::require(state, spots.has_value(), "room for every visitor inside the edges")) return;

  std::chrono::duration<double, std::micro> spent{0};
  int frame = 0, lifts = 0, liftedClear = 0, looked = 0, moving = 0;
  for (auto _ : state) {
    const int phase = frame++ % 45;
    lifts += phase == 0 ? 1 : 0;
    if (phase == 0) liftedClear += lift(world, visitors, *spots, radius) ? 1 : 0;
    // The frame after a lift, every visitor moves, inside the edges.
    const std::vector<engine::Vec2> before = phase == 1 ? positionsOf(visitors) : std::vector<engine::Vec2>{};
    const auto start = std::chrono::steady_clock::now();
    engine::Director::instance().tick(1.0f / 30);
    spent += std::chrono::steady_clock::now() - start;
    if (phase == 1) {
      ++looked;
      moving += allMovingInside(world, visitors, before) ? 1 : 0;
    }
  }
  if (!velmora::bench::require(state, liftedClear == lifts,
                               "every visitor lifted inside the edges, clear of the furniture"))
    return;
  if (velmora::bench::require(state, moving == looked,
                              "every visitor moves inside the edges after every lift (" +
                                  std::to_string(moving) + " of " + std::to_string(looked) + " lifts)"))
    state.counters["BENCH:house_tick:us"] = spent.count() / double(state.iterations());
  velmora::bench::closeHouse();
}
BENCHMARK(houseTick)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

VELMORA_BENCH_MAIN()
