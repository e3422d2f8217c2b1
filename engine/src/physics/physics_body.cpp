// PhysicsBody: one Box2D body on one node, and the two directions of keeping them in step.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "physics/physics_internal.h"

namespace engine {

namespace {
// About 57.3; node rotation is in degrees and Box2D angles are in radians.
constexpr float kDegreesPerRadian = 180.0f / std::numbers::pi_v<float>;
}  // namespace

PhysicsBody::PhysicsBody(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Destroying a Box2D world frees its bodies, so body must be null by now if the world is already
// gone.
PhysicsBody::~PhysicsBody() {
  if (impl_ && impl_->body) impl_->body->GetWorld()->DestroyBody(impl_->body);
}

Vec2 PhysicsBody::Impl::nodeOriginInScene() const {
  const Node* parent = node->getParent();
  return parent ? parent->convertToWorldSpace(node->getPosition()) : node->getPosition();
}

// Carries a change made to the node over to the body and tells whether there was one. The node is
// compared with the values of the last sync, so movement written by moveNode does not count as a
// change.
bool PhysicsBody::Impl::followNode() {
  const bool moved = node->getPosition() != syncedPosition || node->getParent() != syncedParent;
  const bool turned = !body->IsFixedRotation() && node->getRotation() != syncedRotation;
  if (!moved && !turned) return false;
  // The sign flips because the two sides turn in opposite directions: a node at 90 degrees gives
  // about -1.57 radians.
  body->SetTransform(toMetres(nodeOriginInScene()), -node->getRotation() / kDegreesPerRadian);
  // SetTransform does not wake a sleeping body.
  body->SetAwake(true);
  syncedPosition = node->getPosition();
  syncedRotation = node->getRotation();
  syncedParent = node->getParent();
  return true;
}

void PhysicsBody::Impl::moveNode() {
  const Vec2 inScene = toPoints(body->GetPosition());
  const Node* parent = node->getParent();
  node->setPosition(parent ? parent->convertToNodeSpace(inScene) : inScene);
  if (!body->IsFixedRotation()) node->setRotation(-body->GetAngle() * kDegreesPerRadian);
  // Read back from the node instead of reusing the computed values, so that the exact comparison
  // in followNode holds.
  syncedPosition = node->getPosition();
  syncedRotation = node->getRotation();
  syncedParent = parent;
}

void PhysicsBody::Impl::applyMass() {
  // Zero or less means no override, and only dynamic bodies have a mass to set.
  if (massOverride <= 0 || body->GetType() != b2_dynamicBody) return;
  b2MassData data;
  body->GetMassData(&data);
  // Keep the inertia in proportion, so a heavier body also turns as a heavier body.
  if (data.mass > 0) data.I *= massOverride / data.mass;
  data.mass = massOverride;
  body->SetMassData(&data);
}

Node* PhysicsBody::getNode() const { return impl_->node.get(); }
bool PhysicsBody::isDynamic() const { return impl_->body->GetType() == b2_dynamicBody; }

Vec2 PhysicsBody::getPosition() const {
  // Takes over a node position set since the last sync, which would otherwise be missing from the
  // answer.
  impl_->followNode();
  return toPoints(impl_->body->GetPosition());
}

Vec2 PhysicsBody::getVelocity() const { return toPoints(impl_->body->GetLinearVelocity()); }
void PhysicsBody::setVelocity(Vec2 velocity) { impl_->body->SetLinearVelocity(toMetres(velocity)); }

void PhysicsBody::setGravityEnabled(bool on) {
  impl_->body->SetGravityScale(on ? 1.0f : 0.0f);
  // A sleeping body would stay where it is instead of starting to fall.
  impl_->body->SetAwake(true);
}
bool PhysicsBody::isGravityEnabled() const { return impl_->body->GetGravityScale() != 0; }

void PhysicsBody::setVelocityLimit(float pointsPerSecond) {
  // A negative limit is stored as 0.
  impl_->velocityLimit = std::max(0.0f, pointsPerSecond);
  impl_->body->SetAwake(true);
}
float PhysicsBody::getVelocityLimit() const { return impl_->velocityLimit; }

// A value of zero or less leaves the body's present mass as it is, but ends the reapplying in
// setRotationEnabled.
void PhysicsBody::setMass(float mass) {
  impl_->massOverride = mass;
  impl_->applyMass();
}
float PhysicsBody::getMass() const { return impl_->body->GetMass(); }

void PhysicsBody::setRotationEnabled(bool on) {
  impl_->body->SetFixedRotation(!on);  // resets the mass data
  // Without this the body would keep the mass computed from its fixtures instead of the override.
  impl_->applyMass();
}
bool PhysicsBody::isRotationEnabled() const { return !impl_->body->IsFixedRotation(); }
bool PhysicsBody::isAwake() const { return impl_->body->IsAwake(); }

BodyDef PhysicsBody::getDef() const {
  const b2Body* body = impl_->body;
  const b2Fixture* fixture = body->GetFixtureList();
  BodyDef def;
  def.dynamic = body->GetType() == b2_dynamicBody;
  def.density = fixture->GetDensity();
  def.restitution = fixture->GetRestitution();
  def.friction = fixture->GetFriction();
  def.mass = impl_->massOverride;
  def.rotationEnabled = !body->IsFixedRotation();
  def.gravityEnabled = body->GetGravityScale() != 0;
  def.velocityLimit = impl_->velocityLimit;
  return def;
}

BodyShape PhysicsBody::getShape() const {
  const b2Shape* shape = impl_->body->GetFixtureList()->GetShape();
  BodyShape out;
  if (shape->GetType() == b2Shape::e_circle) {
    const auto* circle = static_cast<const b2CircleShape*>(shape);
    out.circle = true;
    out.centre = toPoints(circle->m_p);
    out.radius = circle->m_radius * PhysicsWorld::kPointsPerMetre;
  } else {
    const auto* polygon = static_cast<const b2PolygonShape*>(shape);
    for (int32 i = 0; i < polygon->m_count; ++i) out.vertices.push_back(toPoints(polygon->m_vertices[i]));
  }
  return out;
}

}  // namespace engine
