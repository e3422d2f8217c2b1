// The physics area on the real Box2D: fixed steps, node and body in step, per-body gravity and
// velocity limit, wake-ups, removal, polygon checks and the speed the house runs at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/director.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "support/harness.h"

namespace {

using engine::BodyDef;
using engine::PhysicsWorld;
using engine::Vec2;

constexpr float kFrame = 1.0f / 30;
constexpr float kW = 640, kH = 960;

// A running scene with a world and a layer at the origin, like the house.
class PhysicsTest : public ::testing::Test {
 protected:
  // Replaces all four pointers, so a test may call it again to go on with a fresh scene and world.
  void SetUp() override {
    scene = engine::Scene::create();
    world = PhysicsWorld::attachTo(*scene);
    world->setGravity({0, -50});
    // World seconds per real second: a frame of 1/30 s is 0.2 world seconds, which is six fixed
    // steps.
    world->setSpeed(6);
    layer = engine::Layer::create();
    scene->addChild(layer);
    h.runScene(scene);
  }

  // A visitor: dynamic circle of radius 50 on a sprite-like node centred on its position.
  engine::Node* addBall(Vec2 at, BodyDef def = visitorDef()) {
    engine::Node* node = engine::Node::create();
    node->setAnchorPoint({0.5f, 0.5f});
    node->setContentSize({100, 100});
    node->setPosition(at);
    // The body is made before its node joins the layer. The world must accept that order, and a
    // test below checks that such a body is kept.
    world->addCircle(node, 50, def);
    layer->addChild(node);
    return node;
  }

  // With mass set to 1, the density does not decide how heavy the ball is. Gravity and velocity
  // limit keep their BodyDef defaults; tests that need others change the returned copy.
  static BodyDef visitorDef() {
    BodyDef def;
    def.density = 0.1f;
    def.restitution = 0.5f;
    def.friction = 0.5f;
    def.mass = 1;
    def.rotationEnabled = false;
    return def;
  }

  // The four edges of the house: static polygons 10 points inside the screen.
  void addEdges(float W = kW, float H = kH) {
    // The nodes are never moved, so these vertices are also screen coordinates. The slabs reach
    // far beyond the screen and overlap at the corners, leaving no gap. A ball of radius 50 can
    // therefore have its centre between 60 and W - 60 across, and between 60 and H - 60 up.
    const std::array<std::array<Vec2, 4>, 4> edges = {{
        {{{-1000, H - 10}, {-1000, H + 1000}, {W + 1000, H + 1000}, {W + 1000, H - 10}}},
        {{{-1000, -1000}, {-1000, 10}, {W + 1000, 10}, {W + 1000, -1000}}},
        {{{-1000, -1000}, {-1000, H + 1000}, {10, H + 1000}, {10, -1000}}},
        {{{W - 10, -1000}, {W - 10, H + 1000}, {W + 1000, H + 1000}, {W + 1000, -1000}}},
    }};
    BodyDef def;
    def.dynamic = false;
    def.restitution = 0.1f;
    def.friction = 0.1f;
    for (const auto& vertices : edges) {
      engine::Node* node = engine::Node::create();
      node->setAnchorPoint({0.5f, 0.5f});
      // ASSERT_NE returns from the function it stands in, so addEdges has to stay void, and a
      // rejected polygon ends this helper rather than the calling test.
      ASSERT_NE(world->addPolygon(node, vertices, def), nullptr);
      layer->addChild(node);
    }
  }

  // Built with the fixture, before SetUp creates the first node.
  velmora::testing::EngineHarness h;
  engine::Scene* scene = nullptr;
  PhysicsWorld* world = nullptr;
  engine::Layer* layer = nullptr;
};

TEST_F(PhysicsTest, AFrameAtSpeedSixRunsSixFixedSteps) {
  engine::Node* ball = addBall({320, 500});
  world->advance(kFrame);
  EXPECT_NEAR(world->getPendingTime(), 0, 1e-6);
  // Six semi-implicit Euler steps from rest: v_k = k g h, x = g h² (1 + … + 6).
  const float h2 = PhysicsWorld::kFixedStep * PhysicsWorld::kFixedStep;
  // 1 + 2 + … + 6 = 21. With a step of 1/30 s the ball drops 50 * 21 / 900, about 1.17 points, and
  // reaches a speed of 10. One big step of 0.2 s would drop it 2 points, so the result also shows
  // how the time was divided.
  EXPECT_NEAR(ball->getPositionY(), 500 - 50 * h2 * 21, 1e-3);
  EXPECT_NEAR(world->bodyOf(ball)->getVelocity().y, -50 * 6 * PhysicsWorld::kFixedStep, 1e-3);
}

TEST_F(PhysicsTest, TimeShorterThanAStepWaitsForTheNextFrame) {
  // At speed 1 a call with 1/60 s brings half a fixed step; at the fixture's speed of 6 it would
  // already bring three.
  world->setSpeed(1);
  engine::Node* ball = addBall({320, 500});
  world->advance(1.0f / 60);
  EXPECT_FLOAT_EQ(ball->getPositionY(), 500);
  EXPECT_NEAR(world->getPendingTime(), 1.0 / 60, 1e-6);
  world->advance(1.0f / 60);
  EXPECT_LT(ball->getPositionY(), 500);
  EXPECT_NEAR(world->getPendingTime(), 0, 1e-6);
}

TEST_F(PhysicsTest, AStallSimulatesAtMostThirtyStepsAndDropsTheRest) {
  addBall({320, 500});
  world->advance(5.0f);  // 30 world seconds at speed 6
  // Time that is not simulated must not stay pending, or the frames after a stall would go on
  // catching up with it.
  EXPECT_NEAR(world->getPendingTime(), 0, 1e-6);
}

TEST_F(PhysicsTest, TheDirectorAdvancesTheRunningScenesWorldEveryFrame) {
  engine::Node* ball = addBall({320, 500});
  // No call to advance here: running the scene in SetUp is enough for a tick to move its world.
  h.tick();
  EXPECT_LT(ball->getPositionY(), 500);
}

TEST_F(PhysicsTest, AReleasedBallSettlesOnTheFloorEdgeAndSleeps) {
  addEdges();
  engine::Node* ball = addBall({200, 800});
  h.advance(20);
  // The floor's top is at 10 and the radius is 50, so the centre rests at 60.
  EXPECT_NEAR(ball->getPositionY(), 10 + 50, 1.0);
  EXPECT_NEAR(ball->getPositionX(), 200, 0.5);
  EXPECT_FALSE(world->bodyOf(ball)->isAwake());
}

TEST_F(PhysicsTest, AFallFromTheTallestScreenAtSpeedSixNeverPassesTheFloor) {
  addEdges(640, 1387);
  // The fall to the floor is 1260 points, which at gravity 50 ends at about 355 points a second,
  // nearly 12 points in a step. The lowest position is sampled after each tick, because a dip
  // through the floor could be gone once the ball has settled.
  engine::Node* ball = addBall({320, 1320});
  float lowest = 1e9f;
  for (int frame = 0; frame < 30 * 20; ++frame) {
    h.tick();
    lowest = std::min(lowest, ball->getPositionY());
  }
  EXPECT_GT(lowest, 10 + 50 - 2);  // Box2D's skin lets it sink a hair, never through
  EXPECT_NEAR(ball->getPositionY(), 60, 1.0);
}

TEST_F(PhysicsTest, BallsStayInsideTheEdgesUnderEveryTiltForAMinute) {
  addEdges();
  std::vector<engine::Node*> balls;
  // Neighbours start about 156 points apart, more than the 100 at which two balls touch, so no
  // contact exists at the start.
  for (int i = 0; i < 5; ++i) balls.push_back(addBall({100.0f + 100 * i, 300.0f + 120 * i}));
  const Vec2 tilts[] = {{50, 0}, {0, 50}, {-50, -50}, {50, 50}, {0, -50}, {-50, 0}};
  for (int second = 0; second < 60; ++second) {
    // Each tilt lasts one real second, six world seconds, and the six of them come round ten
    // times. The diagonal ones press the balls into corners.
    world->setGravity(tilts[second % 6]);
    h.advance(1);
    for (engine::Node* b : balls) {
      EXPECT_GT(b->getPositionX(), 10 + 50 - 2);
      EXPECT_LT(b->getPositionX(), kW - 10 - 50 + 2);
      EXPECT_GT(b->getPositionY(), 10 + 50 - 2);
      EXPECT_LT(b->getPositionY(), kH - 10 - 50 + 2);
    }
  }
}

TEST_F(PhysicsTest, MovingTheNodeMovesTheBodyAtOnceAndKeepsItsVelocity) {
  engine::Node* ball = addBall({320, 500});
  // Gives the ball a velocity first; with a body at rest the last check could not tell a kept
  // velocity from a reset one.
  h.tick();
  const Vec2 velocity = world->bodyOf(ball)->getVelocity();
  ball->setPosition(100, 700);
  // Read without a tick in between, so the node has to pass its new position on to the body
  // itself.
  EXPECT_EQ(world->bodyOf(ball)->getPosition(), Vec2(100, 700));
  EXPECT_EQ(world->bodyOf(ball)->getVelocity(), velocity);
}

TEST_F(PhysicsTest, BodiesWithoutGravityStayWhereTheyArePut) {
  BodyDef def = visitorDef();
  def.gravityEnabled = false;
  def.velocityLimit = 0;
  engine::Node* ball = addBall({320, 500}, def);
  h.advance(2);
  EXPECT_EQ(ball->getPosition(), Vec2(320, 500));
  ball->setPosition(150, 650);  // a drag
  h.advance(2);
  EXPECT_EQ(ball->getPosition(), Vec2(150, 650));
}

TEST_F(PhysicsTest, GravityOffAndLimitZeroStopsAFallingBody) {
  engine::Node* ball = addBall({320, 800});
  h.advance(1);
  engine::PhysicsBody* body = world->bodyOf(ball);
  // One real second of free fall is six world seconds, so the speed is near 300 by now and there
  // is real motion to stop.
  ASSERT_LT(body->getVelocity().y, -100);
  body->setGravityEnabled(false);
  body->setVelocityLimit(0);
  h.tick();
  // Taken after the tick, so any distance covered in the step that stops the ball is not counted
  // as drift.
  const float stoppedAt = ball->getPositionY();
  EXPECT_EQ(body->getVelocity(), Vec2(0, 0));
  h.advance(2);
  EXPECT_FLOAT_EQ(ball->getPositionY(), stoppedAt);
}

TEST_F(PhysicsTest, AFiniteVelocityLimitCapsTheSpeedAfterEachStep) {
  BodyDef def = visitorDef();
  def.velocityLimit = 40;
  engine::Node* ball = addBall({320, 900}, def);
  h.advance(3);
  // Without the limit, 18 world seconds of fall would bring the speed to about 900. Once it is
  // lifted, six more world seconds add about 300, well past the 100 asked for below.
  EXPECT_NEAR(world->bodyOf(ball)->getVelocity().length(), 40, 1e-3);
  world->bodyOf(ball)->setVelocityLimit(engine::kNoVelocityLimit);
  h.advance(1);
  EXPECT_GT(world->bodyOf(ball)->getVelocity().length(), 100);
}

TEST_F(PhysicsTest, AGravityChangeWakesARestingBody) {
  addEdges();
  engine::Node* ball = addBall({320, 300});
  h.advance(20);
  ASSERT_FALSE(world->bodyOf(ball)->isAwake());
  const float restX = ball->getPositionX();
  // Box2D leaves sleeping bodies out of its steps, so a new gravity has no effect on a resting
  // ball unless the change also wakes it.
  world->setGravity({50, 0});
  EXPECT_TRUE(world->bodyOf(ball)->isAwake());
  h.advance(1);
  EXPECT_GT(ball->getPositionX(), restX + 10);
}

TEST_F(PhysicsTest, MassOverridesDensityAndSurvivesTurningRotationOff) {
  engine::Node* ball = addBall({320, 500});
  engine::PhysicsBody* body = world->bodyOf(ball);
  EXPECT_FLOAT_EQ(body->getMass(), 1);
  // Box2D recomputes a body's mass from its fixtures' density whenever fixed rotation changes,
  // which would lose the explicit mass of 1. Rotation starts off, so it has to be turned on first
  // for the second call to change anything.
  body->setRotationEnabled(true);
  body->setRotationEnabled(false);
  EXPECT_FLOAT_EQ(body->getMass(), 1);
  EXPECT_FALSE(body->isRotationEnabled());
}

TEST_F(PhysicsTest, ABoxOnANodeIsCentredOnItsContent) {
  addEdges();
  engine::Node* table = engine::Node::create();
  table->setAnchorPoint({0, 0});  // a piece anchored at its corner
  table->setContentSize({200, 100});
  table->setPosition(220, 10);
  BodyDef fixed = visitorDef();
  fixed.dynamic = false;
  // The box must span (220, 10) to (420, 110), putting its top at 110 and the resting ball at 160.
  // Centred on the node's corner instead, its top would be at 60.
  world->addBox(table, {200, 100}, fixed);
  layer->addChild(table);
  engine::Node* ball = addBall({320, 600});
  h.advance(20);
  EXPECT_NEAR(ball->getPositionY(), 10 + 100 + 50, 1.0);  // resting on the box's top
}

// What a body reports of itself is enough to make it again: its settings (later setters
// included) and its shape in points around its origin.
TEST_F(PhysicsTest, EveryBodyDescribesItsSettingsAndShape) {
  engine::Node* ball = addBall({320, 600});
  // Changed on the body, not in the BodyDef, so getDef must report current values and not just the
  // ones passed to addCircle.
  world->bodyOf(ball)->setGravityEnabled(false);
  world->bodyOf(ball)->setVelocityLimit(0);
  engine::Node* table = engine::Node::create();
  table->setAnchorPoint({0, 0});
  table->setContentSize({200, 100});
  table->setPosition(220, 10);
  BodyDef fixed;
  fixed.dynamic = false;
  fixed.restitution = 0.25f;
  fixed.friction = 0.75f;
  world->addBox(table, {200, 100}, fixed);
  layer->addChild(table);

  const std::vector<engine::PhysicsBody*> bodies = world->getBodies();
  ASSERT_EQ(bodies.size(), 2u);
  ASSERT_EQ(bodies[0], world->bodyOf(ball)) << "in the order they were added";
  const BodyDef def = bodies[0]->getDef();
  const BodyDef made = visitorDef();
  EXPECT_TRUE(def.dynamic);
  EXPECT_FLOAT_EQ(def.density, made.density);
  EXPECT_FLOAT_EQ(def.restitution, made.restitution);
  EXPECT_FLOAT_EQ(def.friction, made.friction);
  EXPECT_FLOAT_EQ(def.mass, made.mass);
  EXPECT_FALSE(def.rotationEnabled);
  EXPECT_FALSE(def.gravityEnabled) << "turned off after it was made";
  EXPECT_EQ(def.velocityLimit, 0);
  const engine::BodyShape circle = bodies[0]->getShape();
  EXPECT_TRUE(circle.circle);
  EXPECT_NEAR(circle.radius, 50, 1e-4);
  EXPECT_NEAR(circle.centre.x, 0, 1e-4) << "centred on the node's anchor";
  EXPECT_NEAR(circle.centre.y, 0, 1e-4);

  const BodyDef tableDef = bodies[1]->getDef();
  EXPECT_FALSE(tableDef.dynamic);
  EXPECT_FLOAT_EQ(tableDef.restitution, 0.25f);
  EXPECT_FLOAT_EQ(tableDef.friction, 0.75f);
  const engine::BodyShape box = bodies[1]->getShape();
  EXPECT_FALSE(box.circle);
  ASSERT_EQ(box.vertices.size(), 4u);
  // Comparing extremes keeps the check independent of which vertex the shape lists first and of
  // its winding.
  float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
  for (Vec2 v : box.vertices) {
    left = std::min(left, v.x), right = std::max(right, v.x);
    bottom = std::min(bottom, v.y), top = std::max(top, v.y);
  }
  // Around the corner anchor: the box covers the node's content.
  EXPECT_NEAR(left, 0, 1e-3);
  EXPECT_NEAR(right, 200, 1e-3);
  EXPECT_NEAR(bottom, 0, 1e-3);
  EXPECT_NEAR(top, 100, 1e-3);
}

TEST_F(PhysicsTest, RemovedBodiesAndBodiesOfDepartedNodesLeaveTheWorld) {
  engine::Node* a = addBall({100, 500});
  engine::Node* b = addBall({300, 500});
  ASSERT_EQ(world->getBodyCount(), 2u);
  world->removeBody(world->bodyOf(a));
  EXPECT_EQ(world->bodyOf(a), nullptr);
  // Removing null is allowed and leaves the count alone, so the result of bodyOf can be passed on
  // unchecked.
  world->removeBody(nullptr);
  EXPECT_EQ(world->getBodyCount(), 1u);
  // Runs a frame while b is in the scene, so the world then sees it leave rather than never
  // arrive. The body goes in the tick after removeFromParent, and b is not used again because the
  // layer may have held its last reference.
  h.tick();
  b->removeFromParent();
  h.tick();
  EXPECT_EQ(world->getBodyCount(), 0u);
}

TEST_F(PhysicsTest, ABodyMadeBeforeItsNodeJoinsTheSceneIsKept) {
  engine::Node* node = engine::Node::create();
  node->setPosition(320, 500);
  world->addCircle(node, 50, visitorDef());
  h.tick();  // not yet in the scene: not departed
  EXPECT_EQ(world->getBodyCount(), 1u);
  layer->addChild(node);
  h.tick();
  EXPECT_EQ(world->getBodyCount(), 1u);
  EXPECT_LT(node->getPositionY(), 500);
}

// A case is accepted when addPolygon returns a body and refused when it returns null.
struct PolygonCase {
  const char* name;
  std::vector<Vec2> vertices;
  bool accepted;
};

TEST_F(PhysicsTest, PolygonsMustBeConvexShapesOfThreeToEightVertices) {
  // Each refused shape breaks one rule. The nine vertices do form a convex outline, so only their
  // number is wrong, and "repeated" would be a valid triangle without its duplicate. Both windings
  // are accepted, so callers need not order vertices one way.
  const std::vector<PolygonCase> cases = {
      {"clockwise", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true},
      {"counter-clockwise", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
      {"triangle", {{0, 0}, {10, 0}, {5, 8}}, true},
      {"two vertices", {{0, 0}, {10, 0}}, false},
      {"nine vertices", {{0, 0}, {1, 0}, {2, 0.1f}, {3, 0.3f}, {4, 1}, {4, 2}, {3, 3}, {1, 3}, {0, 2}}, false},
      {"on one line", {{0, 0}, {5, 0}, {10, 0}}, false},
      {"repeated", {{0, 0}, {0, 0}, {10, 10}, {10, 0}}, false},
  };
  BodyDef fixed;
  fixed.dynamic = false;
  for (const PolygonCase& c : cases) {
    engine::Node* node = engine::Node::create();
    EXPECT_EQ(world->addPolygon(node, c.vertices, fixed) != nullptr, c.accepted) << c.name;
  }
}

TEST_F(PhysicsTest, TheSameInputsGiveTheSameWorld) {
  auto run = [this] {
    SetUp();  // a fresh scene and world each time
    addEdges();
    std::vector<engine::Node*> balls;
    for (int i = 0; i < 5; ++i) balls.push_back(addBall({90.0f + 110 * i, 400.0f + 90 * i}));
    h.advance(3);
    world->setGravity({50, -50});
    h.advance(3);
    // Positions are copied out because the next run replaces the scene these nodes live in.
    std::vector<Vec2> out;
    for (engine::Node* b : balls) out.push_back(b->getPosition());
    return out;
  };
  const std::vector<Vec2> first = run();
  // Compared exactly, without a tolerance: the same steps on the same input must give the same
  // floats, even with balls colliding and gravity changing halfway.
  EXPECT_EQ(run(), first);
}

TEST(PhysicsWorldOf, FindsTheWorldOfTheNodesScene) {
  engine::Scene* scene = engine::Scene::create();
  engine::Node* child = engine::Node::create();
  scene->addChild(child);
  // Asked before and after attaching with the same child, so a node added earlier must still find
  // a world attached later.
  EXPECT_EQ(PhysicsWorld::of(child), nullptr);
  PhysicsWorld* world = PhysicsWorld::attachTo(*scene);
  EXPECT_EQ(PhysicsWorld::of(child), world);
  EXPECT_EQ(PhysicsWorld::of(scene), world);
  EXPECT_EQ(PhysicsWorld::of(nullptr), nullptr);
  // This test has no harness, so it drains the pool itself. The scene, child and world pointers
  // must not be used after this.
  engine::AutoreleasePool::current().drain();
}

}  // namespace
