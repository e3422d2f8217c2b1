// PhysicsWorld: the Box2D world of a scene, its bodies and its fixed-step advance.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "physics/physics_internal.h"

namespace engine {

namespace {

// Solver passes Box2D makes in every fixed step. More passes resolve contacts more firmly but cost
// time on each step, and changing either number changes how the same scene plays out.
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

// Where a shape's centre lies from the node's origin: the middle of its content.
Vec2 contentCentreOffset(const Node& node) {
  const Size size = node.getContentSize();
  // An ignored anchor counts as (0, 0). For a 100 x 40 node at scale 1, an anchor of (50, 20)
  // gives an offset of (0, 0), and an ignored one gives (50, 20).
  const Vec2 anchor = node.isIgnoreAnchorPointForPosition() ? Vec2() : node.getAnchorPointInPoints();
  return {(size.width * 0.5f - anchor.x) * node.getScaleX(), (size.height * 0.5f - anchor.y) * node.getScaleY()};
}

// Twice the signed area of the polygon (any winding gives a non-zero value unless degenerate).
float doubledArea(std::span<const Vec2> v) {
  float sum = 0;
  // The modulo closes the outline from last point to first. The square (0,0), (2,0), (2,2), (0,2)
  // sums to 8, twice its area of 4; the reverse order gives -8.
  for (std::size_t i = 0; i < v.size(); ++i) {
    const Vec2 a = v[i], b = v[(i + 1) % v.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

bool makesPolygon(std::span<const Vec2> points) {
  if (points.size() < 3 || points.size() > std::size_t(b2_maxPolygonVertices)) return false;
  // Box2D welds vertices closer than half a slop. The points here are not yet in metres, so the
  // tolerance is converted instead.
  const float weld = 0.5f * b2_linearSlop * PhysicsWorld::kPointsPerMetre;
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t j = i + 1; j < points.size(); ++j)
      if (points[i].distance(points[j]) < weld) return false;
  const float minArea = 4 * weld * weld;
  // Either winding passes, but a flat outline does not, nor does a NaN area, since that comparison
  // is false.
  return std::fabs(doubledArea(points)) > minArea;
}

}  // namespace

PhysicsWorld* PhysicsWorld::attachTo(Scene& scene) {
  auto world = std::make_unique<PhysicsWorld>();
  PhysicsWorld* raw = world.get();
  scene.setSimulation(std::move(world));
  return raw;
}

PhysicsWorld* PhysicsWorld::of(const Node* node) {
  // The search starts at the node itself and ends at the nearest scene. If that scene's simulation
  // is not a PhysicsWorld, the result is nullptr.
  for (const Node* n = node; n; n = n->getParent())
    if (const auto* scene = dynamic_cast<const Scene*>(n)) return dynamic_cast<PhysicsWorld*>(scene->getSimulation());
  return nullptr;
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() {
  bodies_.clear();  // the bodies destroy themselves in the world, before it goes
}

std::vector<PhysicsBody*> PhysicsWorld::getBodies() const {
  std::vector<PhysicsBody*> all;
  for (const auto& body : bodies_) all.push_back(body.get());
  return all;
}

void PhysicsWorld::setGravity(Vec2 gravity) {
  if (gravity == gravity_) return;
  gravity_ = gravity;
  impl_->world.SetGravity(toMetres(gravity));
  // Box2D does not apply gravity to sleeping bodies, so resting ones would ignore the change until
  // something else woke them.
  for (auto& body : bodies_) body->impl_->body->SetAwake(true);
}

PhysicsBody* PhysicsWorld::addCircle(Node* node, float radius, const BodyDef& def) {
  if (!node) return nullptr;
  b2CircleShape circle;
  // A zero or negative radius becomes one slop. The node's scale affects the centre's offset but
  // not the radius.
  circle.m_radius = std::max(radius, b2_linearSlop * kPointsPerMetre) / kPointsPerMetre;
  circle.m_p = toMetres(contentCentreOffset(*node));
  return addBody(node, def, &circle);
}

PhysicsBody* PhysicsWorld::addBox(Node* node, Size size, const BodyDef& def) {
  if (!node) return nullptr;
  const float minSide = b2_linearSlop * kPointsPerMetre;
  b2PolygonShape box;
  // SetAsBox takes half extents, so the minimum applies to the full side before halving.
  box.SetAsBox(std::max(size.width, minSide) * 0.5f / kPointsPerMetre,
               std::max(size.height, minSide) * 0.5f / kPointsPerMetre,
               toMetres(contentCentreOffset(*node)), 0);
  return addBody(node, def, &box);
}

PhysicsBody* PhysicsWorld::addPolygon(Node* node, std::span<const Vec2> vertices, const BodyDef& def) {
  if (!node || !makesPolygon(vertices)) return nullptr;
  b2Vec2 points[b2_maxPolygonVertices];
  for (std::size_t i = 0; i < vertices.size(); ++i) points[i] = toMetres(vertices[i]);
  b2PolygonShape polygon;
  // Set builds the convex hull, so a concave outline is filled in. Vertices are relative to the
  // node's origin, with no centre offset added.
  polygon.Set(points, int32(vertices.size()));
  return addBody(node, def, &polygon);
}

PhysicsBody* PhysicsWorld::addBody(Node* node, const BodyDef& def, const void* shape) {
  // This destroys the earlier body, so pointers to it must not be used afterwards.
  removeBody(bodyOf(node));  // one body per node
  auto impl = std::make_unique<PhysicsBody::Impl>();
  impl->owner = this;
  impl->node = node;
  impl->velocityLimit = std::max(0.0f, def.velocityLimit);
  impl->massOverride = def.mass;

  b2BodyDef bodyDef;
  bodyDef.type = def.dynamic ? b2_dynamicBody : b2_staticBody;
  bodyDef.position = toMetres(impl->nodeOriginInScene());
  // Box2D's radians run counter-clockwise, opposite to the node's degrees: 90 becomes about
  // -1.571.
  bodyDef.angle = -node->getRotation() * std::numbers::pi_v<float> / 180.0f;
  bodyDef.fixedRotation = !def.rotationEnabled;
  bodyDef.gravityScale = def.gravityEnabled ? 1.0f : 0.0f;
  impl->body = impl_->world.CreateBody(&bodyDef);

  b2FixtureDef fixture;
  fixture.shape = static_cast<const b2Shape*>(shape);
  fixture.density = def.density;
  fixture.restitution = def.restitution;
  fixture.friction = def.friction;
  impl->body->CreateFixture(&fixture);
  // Adding a fixture with density recomputes the body's mass, so this must come after it.
  impl->applyMass();

  impl->syncedPosition = node->getPosition();
  impl->syncedRotation = node->getRotation();
  impl->syncedParent = node->getParent();
  impl->seenRunning = node->isRunning();
  bodies_.push_back(std::unique_ptr<PhysicsBody>(new PhysicsBody(std::move(impl))));
  // The vector holds pointers, so this address survives its growth.
  return bodies_.back().get();
}

void PhysicsWorld::removeBody(PhysicsBody* body) {
  if (!body) return;
  std::erase_if(bodies_, [body](const std::unique_ptr<PhysicsBody>& b) { return b.get() == body; });
}

PhysicsBody* PhysicsWorld::bodyOf(const Node* node) const {
  if (!node) return nullptr;
  for (const auto& body : bodies_)
    if (body->impl_->node.get() == node) return body.get();
  return nullptr;
}

void PhysicsWorld::advance(float dt) {
  if (speed_ > 0 && dt > 0) pending_ += double(dt) * double(speed_);
  // The small allowance keeps 6 × (1/30 s) from counting as 5 steps after rounding.
  int steps = int(std::floor(pending_ / double(kFixedStep) + 1e-6));
  // Time beyond the cap is discarded: after a long stall the simulation falls behind instead of
  // running ever more steps to catch up.
  if (steps > kMaxStepsPerFrame) {
    steps = kMaxStepsPerFrame;
    pending_ = double(steps) * double(kFixedStep);
  }
  // Part of a step waits for later frames: with 2.5 steps pending, two run and half remains. The
  // rounding allowance can make the difference slightly negative, hence the floor at zero.
  pending_ = std::max(0.0, pending_ - double(steps) * double(kFixedStep));
  dropDepartedBodies();
  followNodeMoves();
  for (int i = 0; i < steps; ++i) {
    impl_->world.Step(kFixedStep, kVelocityIterations, kPositionIterations);
    // Clamping after each step keeps excess speed from carrying into the next one.
    clampVelocities();
  }
  if (steps > 0) moveNodes();
}

void PhysicsWorld::dropDepartedBodies() {
  std::erase_if(bodies_, [](const std::unique_ptr<PhysicsBody>& b) {
    PhysicsBody::Impl& impl = *b->impl_;
    if (impl.node->isRunning()) impl.seenRunning = true;
    // A body whose node has not yet run is kept, so bodies can be added before the scene starts.
    return impl.seenRunning && !impl.node->isRunning();
  });
}

void PhysicsWorld::followNodeMoves() {
  for (auto& body : bodies_) {
    PhysicsBody::Impl& impl = *body->impl_;
    impl.followNode();
    // Recorded after followNode, so that moveNodes does not take the game's own move for one made
    // by the steps.
    impl.positionBeforeStep = impl.body->GetPosition();
    impl.angleBeforeStep = impl.body->GetAngle();
  }
}

void PhysicsWorld::clampVelocities() {
  for (auto& body : bodies_) {
    const PhysicsBody::Impl& impl = *body->impl_;
    if (!std::isfinite(impl.velocityLimit) || impl.body->GetType() != b2_dynamicBody) continue;
    const float limit = impl.velocityLimit / kPointsPerMetre;
    const b2Vec2 v = impl.body->GetLinearVelocity();
    const float speed = v.Length();
    // Scaling keeps the direction: with a limit of 5, (6, 8) has speed 10 and becomes (3, 4). A
    // limit of 0 stops the body.
    if (speed > limit) impl.body->SetLinearVelocity(limit > 0 ? (limit / speed) * v : b2Vec2(0, 0));
  }
}

void PhysicsWorld::moveNodes() {
  // Only bodies the steps moved: a resting body leaves its node exactly where the game put it.
  for (auto& body : bodies_) {
    PhysicsBody::Impl& impl = *body->impl_;
    const b2Vec2 p = impl.body->GetPosition();
    // The comparison is exact on purpose: a tolerance would leave behind the nodes of bodies that
    // move very little each frame.
    if (p.x != impl.positionBeforeStep.x || p.y != impl.positionBeforeStep.y ||
        impl.body->GetAngle() != impl.angleBeforeStep)
      impl.moveNode();
  }
}

}  // namespace engine
