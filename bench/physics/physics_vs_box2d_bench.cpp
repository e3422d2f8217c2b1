// The physics area's own cost: the house's bodies (five visitors of radius 50 falling onto the
// floor, four screen edges, three furniture boxes) simulated one frame at a time at speed 6 and
// 30 frames per second through engine::PhysicsWorld (six fixed steps, node and body sync, the
// velocity clamp), against the same bodies in a b2World stepped six times by hand, frame for
// frame in the same loop. Both lift their visitors back to the top every 1.5 s, outside the timing.
// Prints BENCH physics_vs_raw_box2d <ratio> ratio, and the two absolute times per frame.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench_report.h"
#include "engine/director.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "support/harness.h"

namespace {

constexpr float W = 640, H = 960;
constexpr float kPpm = engine::PhysicsWorld::kPointsPerMetre;

using Quad = std::array<engine::Vec2, 4>;
const std::array<Quad, 4> kEdges = {{
    {{{-1000, H - 10}, {-1000, H + 1000}, {W + 1000, H + 1000}, {W + 1000, H - 10}}},
    {{{-1000, -1000}, {-1000, 10}, {W + 1000, 10}, {W + 1000, -1000}}},
    {{{-1000, -1000}, {-1000, H + 1000}, {10, H + 1000}, {10, -1000}}},
    {{{W - 10, -1000}, {W - 10, H + 1000}, {W + 1000, H + 1000}, {W + 1000, -1000}}},
}};
struct Box {
  engine::Vec2 centre;
  engine::Size size;
};
const std::array<Box, 3> kFurniture = {{{{120, 590}, {220, 220}}, {{500, 460}, {260, 180}}, {{310, 200}, {160, 160}}}};

engine::Vec2 liftedPosition(int i) { return {80.0f + 120.0f * float(i), H - 150 - 40.0f * float(i)}; }

struct EngineSide {
  engine::RefPtr<engine::Scene> scene;
  engine::PhysicsWorld* world = nullptr;
  std::vector<engine::Node*> visitors;

  EngineSide() {
    scene = engine::Scene::create();
    world = engine::PhysicsWorld::attachTo(*scene);
    world->setGravity({0, -50});
    world->setSpeed(6);
    engine::Layer* layer = engine::Layer::create();
    scene->addChild(layer);
    engine::BodyDef fixed;
    fixed.dynamic = false;
    fixed.restitution = 0.1f;
    fixed.friction = 0.1f;
    for (const Quad& q : kEdges) {
      engine::Node* edge = engine::Node::create();
      world->addPolygon(edge, q, fixed);
      layer->addChild(edge);
    }
    fixed.restitution = 0.5f;
    fixed.friction = 0.5f;
    for (const Box& b : kFurniture) {
      engine::Node* piece = engine::Node::create();
      piece->setAnchorPoint({0.5f, 0.5f});
      piece->setContentSize(b.size);
      piece->setPosition(b.centre);
      world->addBox(piece, b.size, fixed);
      layer->addChild(piece);
    }
    engine::BodyDef visitor;
    visitor.density = 0.1f;
    visitor.restitution = 0.5f;
    visitor.friction = 0.5f;
    visitor.mass = 1;
    visitor.rotationEnabled = false;
    for (int i = 0; i < 5; ++i) {
      engine::Node* node = engine::Node::create();
      node->setAnchorPoint({0.5f, 0.5f});
      node->setContentSize({150, 150});
      node->setPosition(liftedPosition(i));
      world->addCircle(node, 50, visitor);
      layer->addChild(node);
      visitors.push_back(node);
    }
    engine::Director::instance().runWithScene(scene.get());
    engine::Director::instance().tick(0);  // enters
  }
  void lift() {
    for (int i = 0; i < 5; ++i) {
      visitors[std::size_t(i)]->setPosition(liftedPosition(i));
      world->bodyOf(visitors[std::size_t(i)])->setVelocity({0, 0});
    }
  }
  void frame() { world->advance(1.0f / 30); }
  // The largest distance between one of these visitors and the same visitor in `raw`, in points.
  float farthestFrom(const struct RawSide& raw) const;
};

struct RawSide {
  b2World world{b2Vec2(0, -50 / kPpm)};
  std::vector<b2Body*> visitors;

  static b2Vec2 m(engine::Vec2 p) { return {p.x / kPpm, p.y / kPpm}; }

  RawSide() {
    b2BodyDef ground;
    for (const Quad& q : kEdges) {
      b2Body* body = world.CreateBody(&ground);
      b2Vec2 v[4];
      for (int i = 0; i < 4; ++i) v[i] = m(q[std::size_t(i)]);
      b2PolygonShape shape;
      shape.Set(v, 4);
      b2FixtureDef f;
      f.shape = &shape;
      f.restitution = 0.1f;
      f.friction = 0.1f;
      body->CreateFixture(&f);
    }
    for (const Box& b : kFurniture) {
      b2BodyDef def;
      def.position = m(b.centre);
      b2Body* body = world.CreateBody(&def);
      b2PolygonShape shape;
      shape.SetAsBox(b.size.width * 0.5f / kPpm, b.size.height * 0.5f / kPpm);
      b2FixtureDef f;
      f.shape = &shape;
      f.restitution = 0.5f;
      f.friction = 0.5f;
      body->CreateFixture(&f);
    }
    for (int i = 0; i < 5; ++i) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.fixedRotation = true;
      def.position = m(liftedPosition(i));
      b2Body* body = world.CreateBody(&def);
      b2CircleShape shape;
      shape.m_radius = 50 / kPpm;
      b2FixtureDef f;
      f.shape = &shape;
      f.density = 0.1f;
      f.restitution = 0.5f;
      f.friction = 0.5f;
      body->CreateFixture(&f);
      b2MassData mass;
      body->GetMassData(&mass);
      mass.mass = 1;
      body->SetMassData(&mass);
      visitors.push_back(body);
    }
  }
  void lift() {
    for (int i = 0; i < 5; ++i) {
      visitors[std::size_t(i)]->SetTransform(m(liftedPosition(i)), 0);
      visitors[std::size_t(i)]->SetLinearVelocity({0, 0});
      visitors[std::size_t(i)]->SetAwake(true);
    }
  }
  void frame() {
    for (int i = 0; i < 6; ++i) world.Step(engine::PhysicsWorld::kFixedStep, 8, 3);
  }
};

float EngineSide::farthestFrom(const RawSide& raw) const {
  float farthest = 0;
  for (std::size_t i = 0; i < visitors.size(); ++i) {
    const b2Vec2 p = raw.visitors[i]->GetPosition();
    const engine::Vec2 ours = visitors[i]->getPosition();
    farthest = std::max(farthest, std::hypot(ours.x - p.x * kPpm, ours.y - p.y * kPpm));
  }
  return farthest;
}

void physicsVsRawBox2d(benchmark::State& state) {
  velmora::testing::EngineHarness h;
  EngineSide ours;
  RawSide raw;
  using Clock = std::chrono::steady_clock;
  std::chrono::duration<double, std::micro> oursSpent{0}, rawSpent{0};
  int frame = 0;
  float apart = 0;  // the largest distance between a visitor and its raw twin, in points
  for (auto _ : state) {
    const int phase = frame++ % 45;
    if (phase == 0) {
      ours.lift();
      raw.lift();
    }
    auto t0 = Clock::now();
    ours.frame();
    auto t1 = Clock::now();
    raw.frame();
    auto t2 = Clock::now();
    oursSpent += t1 - t0;
    rawSpent += t2 - t1;
    if (phase == 5) apart = std::max(apart, ours.farthestFrom(raw));
  }
  // The ratio compares like with like only while both worlds move the same bodies the same way.
  if (!velmora::bench::require(state, apart < 2.0f, "both worlds move the visitors alike (" + std::to_string(apart) +
                                                          " points apart)"))
    return;
  const double n = double(state.iterations());
  state.counters["BENCH:physics_vs_raw_box2d:ratio"] = oursSpent.count() / rawSpent.count();
  state.counters["BENCH:physics_frame_engine:us"] = oursSpent.count() / n;
  state.counters["BENCH:physics_frame_raw_box2d:us"] = rawSpent.count() / n;
  engine::Director::instance().reset();
}
BENCHMARK(physicsVsRawBox2d)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

VELMORA_BENCH_MAIN()
