// What the physics area's sources share: the Box2D objects behind PhysicsWorld and PhysicsBody,
// and the conversions between points and metres.
#pragma once

#include <box2d/box2d.h>

#include "engine/node.h"
#include "engine/physics.h"

namespace engine {

inline b2Vec2 toMetres(Vec2 p) { return {p.x / PhysicsWorld::kPointsPerMetre, p.y / PhysicsWorld::kPointsPerMetre}; }
inline Vec2 toPoints(b2Vec2 m) { return {m.x * PhysicsWorld::kPointsPerMetre, m.y * PhysicsWorld::kPointsPerMetre}; }

struct PhysicsWorld::Impl {
  b2World world{b2Vec2(0, 0)};
};

struct PhysicsBody::Impl {
  PhysicsWorld* owner = nullptr;
  b2Body* body = nullptr;
  RefPtr<Node> node;
  float velocityLimit = kNoVelocityLimit;
  float massOverride = 0;
  // The node's position (in its parent) and parent when the body last matched it: a difference
  // means the game moved the node.
  Vec2 syncedPosition;
  float syncedRotation = 0;
  const Node* syncedParent = nullptr;
  bool seenRunning = false;
  // Where the body was before this frame's steps.
  b2Vec2 positionBeforeStep{0, 0};
  float angleBeforeStep = 0;

  // The node's anchor point in the scene's space.
  Vec2 nodeOriginInScene() const;
  // Moves the body onto its node when the game moved the node; returns true when it did.
  bool followNode();
  // Puts the node where the body is.
  void moveNode();
  void applyMass();
};

}  // namespace engine
