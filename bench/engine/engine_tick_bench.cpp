// One frame of a scene with 500 nodes each running a repeat-forever scale pulse and 25 touch
// listeners: the cost of the engine's per-frame work without drawing.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_report.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/scene.h"
#include "engine/touch.h"
#include "support/harness.h"

namespace {

void engineTick500Nodes(benchmark::State& state) {
  velmora::testing::EngineHarness h;
  auto* scene = engine::Scene::create();
  h.runScene(scene);
  // Lays the nodes out 25 to a row in 20 rows: i = 499 lands at x = 24 * 25 = 600, y = 19 * 40 =
  // 760.
  for (int i = 0; i < 500; ++i) {
    auto* n = engine::Node::create();
    n->setPosition(float(i % 25) * 25, float(i / 25) * 40);
    n->runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::ScaleTo::create(0.5f, 1.2f), engine::ScaleTo::create(0.5f, 1.0f))));
    scene->addChild(n);
    // Holds for i = 0, 20, ..., 480, which gives the 25 listeners.
    if (i % 20 == 0) {
      auto* l = engine::TouchListener::create();
      l->onTouchBegan = [](engine::Touch*) { return false; };
      engine::Director::instance().getTouchDispatcher().addListenerWithSceneGraphPriority(l, n);
    }
  }
  // One tick before the clock starts, so that work done only on the scene's first frame stays out
  // of the figure.
  h.tick();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) engine::Director::instance().tick(1.0f / 30);
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  // Counted after the timed loop: a node whose action had ended by then would make the count fall
  // short of 500, and no figure would be printed.
  std::size_t animated = 0;
  for (const auto& child : scene->getChildren()) animated += child->getNumberOfRunningActions() == 1 ? 1 : 0;
  // The clock spans the whole loop, so dividing by the iteration count gives the mean time of a
  // frame.
  if (velmora::bench::require(state, animated == 500, "500 nodes each running its scale action"))
    state.counters["BENCH:engine_tick_500_nodes:us"] = spent.count() / double(state.iterations());
}
BENCHMARK(engineTick500Nodes)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

VELMORA_BENCH_MAIN()
