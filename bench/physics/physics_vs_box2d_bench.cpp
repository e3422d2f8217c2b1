// The physics area's own cost: the house's bodies (its visitors, the screen edges and the furniture,
// all made by the game's house code in a RoomScene on the shipped content) simulated one frame at a
// time at the house's speed and 30 frames per second through engine::PhysicsWorld (fixed steps, node
// and body sync, the velocity clamp), against the same bodies rebuilt from their descriptions in a
// b2World stepped by hand, frame for frame in the same loop. Only the world advances: no scene
// update runs. Both lift their visitors back to the top every 1.5 s (outside the timing), to spots
// inside the edges and clear of the furniture.
// Prints BENCH physics_vs_raw_box2d <ratio> ratio, and the two absolute times per frame.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "bench_report.h"
#include "house_scene.h"

namespace {

constexpr float kPpm = engine::PhysicsWorld::kPointsPerMetre;
constexpr float kFrame = 1.0f / 30;

b2Vec2 metres(engine::Vec2 p) { return {p.x / kPpm, p.y / kPpm}; }

// The house's bodies rebuilt in a bare Box2D world from what each body says of itself.
struct RawSide {
  b2World world{b2Vec2(0, 0)};
  std::vector<b2Body*> visitors;  // the twins of the engine's visitors, in the same order

  RawSide(const engine::PhysicsWorld& ours, const std::vector<velmora::bench::Visitor>& theirs) {
    world.SetGravity(metres(ours.getGravity()));
    std::map<const engine::PhysicsBody*, b2Body*> twin;
    for (engine::PhysicsBody* body : ours.getBodies()) {
      const engine::BodyDef def = body->getDef();
      const engine::BodyShape shape = body->getShape();
      b2BodyDef made;
      made.type = def.dynamic ? b2_dynamicBody : b2_staticBody;
      made.position = metres(body->getPosition());
      made.fixedRotation = !def.rotationEnabled;
      made.gravityScale = def.gravityEnabled ? 1.0f : 0.0f;
      b2Body* raw = world.CreateBody(&made);
      b2CircleShape circle;
      b2PolygonShape polygon;
      b2FixtureDef fixture;
      if (shape.circle) {
        circle.m_p = metres(shape.centre);
        circle.m_radius = shape.radius / kPpm;
        fixture.shape = &circle;
      } else {
        std::vector<b2Vec2> vertices;
        for (engine::Vec2 v : shape.vertices) vertices.push_back(metres(v));
        polygon.Set(vertices.data(), int32(vertices.size()));
        fixture.shape = &polygon;
      }
      fixture.density = def.density;
      fixture.restitution = def.restitution;
      fixture.friction = def.friction;
      raw->CreateFixture(&fixture);
      if (def.dynamic && def.mass > 0) {
        b2MassData mass;
        raw->GetMassData(&mass);
        if (mass.mass > 0) mass.I *= def.mass / mass.mass;
        mass.mass = def.mass;
        raw->SetMassData(&mass);
      }
      twin[body] = raw;
    }
    for (const velmora::bench::Visitor& v : theirs) visitors.push_back(twin[v.body]);
  }
  void lift(const std::vector<engine::Vec2>& spots) {
    for (std::size_t i = 0; i < visitors.size(); ++i) {
      visitors[i]->SetTransform(metres(spots[i]), 0);
      visitors[i]->SetLinearVelocity({0, 0});
      visitors[i]->SetAwake(true);
    }
  }
  void frame(int steps) {
    for (int i = 0; i < steps; ++i) world.Step(engine::PhysicsWorld::kFixedStep, 8, 3);
  }
};

// Puts the engine's visitors on their spots at rest; true when every body is then wholly inside
// the edges and clear of the furniture (the body follows its node at once).
bool liftOurs(const engine::PhysicsWorld& world, const std::vector<velmora::bench::Visitor>& visitors,
              const std::vector<engine::Vec2>& spots, float radius) {
  bool clear = true;
  for (std::size_t i = 0; i < visitors.size(); ++i) {
    visitors[i].sprite->setPosition(spots[i]);
    visitors[i].body->setVelocity({0, 0});
    clear = clear && velmora::bench::isClear(world, visitors[i].body->getPosition(), radius);
  }
  return clear;
}

// The largest distance between one of the engine's visitors and its raw twin, in points.
float farthestApart(const std::vector<velmora::bench::Visitor>& ours, const RawSide& raw) {
  float farthest = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const b2Vec2 p = raw.visitors[i]->GetPosition();
    const engine::Vec2 at = ours[i].body->getPosition();
    farthest = std::max(farthest, std::hypot(at.x - p.x * kPpm, at.y - p.y * kPpm));
  }
  return farthest;
}

// Whether every visitor moves down with its centre clear of the edges and the furniture.
bool allFallingInside(const engine::PhysicsWorld& world,
                      const std::vector<velmora::bench::Visitor>& visitors) {
  for (const velmora::bench::Visitor& v : visitors)
    if (v.body->getVelocity().y >= 0 || !velmora::bench::isClear(world, v.body->getPosition(), 0))
      return false;
  return true;
}

void physicsVsRawBox2d(benchmark::State& state) {
  velmora::bench::preferMemoryTempDir();
  velmora::testing::EngineHarness h;
  RoomLayer* house = velmora::bench::openHouse(h);
  const std::vector<velmora::bench::Visitor> visitors =
      house ? velmora::bench::visitorsOf(house) : std::vector<velmora::bench::Visitor>{};
  if (!velmora::bench::require(
          state, house && int(visitors.size()) == content::kHouseVisitors,
          "the house opens with its " + std::to_string(content::kHouseVisitors) + " visitors"))
    return;
  engine::PhysicsWorld& ours = *engine::PhysicsWorld::of(house);
  const float radius = velmora::bench::visitorRadius(visitors);
  const auto spots = velmora::bench::liftSpots(ours, int(visitors.size()), radius);
  if (!velmora::bench::require(state, spots.has_value(), "room for every visitor inside the edges")) return;
  RawSide raw(ours, visitors);
  const int steps = int(std::lround(kFrame * ours.getSpeed() / engine::PhysicsWorld::kFixedStep));

  using Clock = std::chrono::steady_clock;
  std::chrono::duration<double, std::micro> oursSpent{0}, rawSpent{0};
  int frame = 0, lifts = 0, liftedClear = 0, looked = 0, falling = 0;
  float apart = 0;  // the largest distance between a visitor and its raw twin, in points
  for (auto _ : state) {
    const int phase = frame++ % 45;
    if (phase == 0) {
      ++lifts;
      liftedClear += liftOurs(ours, visitors, *spots, radius) ? 1 : 0;
      raw.lift(*spots);
    }
    auto t0 = Clock::now();
    ours.advance(kFrame);
    auto t1 = Clock::now();
    raw.frame(steps);
    auto t2 = Clock::now();
    oursSpent += t1 - t0;
    rawSpent += t2 - t1;
    if (phase == 1) {
      ++looked;
      falling += allFallingInside(ours, visitors) ? 1 : 0;
    }
    if (phase == 5) apart = std::max(apart, farthestApart(visitors, raw));
  }
  if (!velmora::bench::require(state, liftedClear == lifts,
                               "every visitor lifted inside the edges, clear of the furniture"))
    return;
  if (!velmora::bench::require(state, falling == looked,
                               "every visitor falls inside the edges after every lift (" +
                                   std::to_string(falling) + " of " + std::to_string(looked) + " lifts)"))
    return;
  // The ratio compares like with like only while both worlds move the same bodies the same way.
  if (!velmora::bench::require(state, apart < 2.0f, "both worlds move the visitors alike (" + std::to_string(apart) +
                                                          " points apart)"))
    return;
  const double n = double(state.iterations());
  state.counters["BENCH:physics_vs_raw_box2d:ratio"] = oursSpent.count() / rawSpent.count();
  state.counters["BENCH:physics_frame_engine:us"] = oursSpent.count() / n;
  state.counters["BENCH:physics_frame_raw_box2d:us"] = rawSpent.count() / n;
  velmora::bench::closeHouse();
}
BENCHMARK(physicsVsRawBox2d)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

VELMORA_BENCH_MAIN()
