// 2-D rigid-body physics for a scene: a world with gravity and a speed factor, and bodies that sit
// on nodes (dynamic or static circles, boxes and convex polygons).
//
// A world belongs to one scene (PhysicsWorld::attachTo) and lives as long as the scene. The
// Director advances the running scene's world once per frame, after the actions, so a position
// set by a touch handler, an update or an action in that frame is in place before the step.
//
// Node and body stay in step both ways. Whoever moves a node (a drag, a MoveTo, an edited piece)
// moves its body with it: the body jumps there at the next step, or at once when its position is
// read; its velocity is left as it was. After a step every dynamic body puts its node where the
// simulation left it. A body lives in the scene's space: its origin is its node's position (the
// anchor point) converted through the node's parents; shapes are in points around that origin and
// ignore the node's own scale. Parents of bodied nodes are expected not to move.
//
// Units: points, seconds of world time and points per world second. The speed factor is world
// seconds per real second: at speed 6 one real second simulates six.
//
// Why these numbers. Box2D moves a body at most 2 metres per step and is tuned for bodies of
// 0.1 to 10 metres. At 50 points per metre a visitor of radius 50 points is one metre and a screen
// 640 points wide is 12.8 metres. The world always advances in fixed steps of 1/30 s of world
// time, as many as the frame's dt × speed holds (the remainder waits for the next frame): at speed
// 6 and 30 frames per second that is 6 steps a frame. A fall from the top of the tallest screen
// (about 1400 points) under the house's gravity of 50 points/s² ends at about 375 points/s, which
// is 0.25 metres per step, an eighth of Box2D's limit; a body would need 3000 points/s to reach it.
// A frame longer than 30 steps (a stall) simulates 30 and drops the rest instead of falling behind.
//
// Box2D itself has neither a per-body gravity switch nor a velocity limit: gravity off is a gravity
// scale of 0, and a body's speed is clamped to its limit after every step (a limit of 0 keeps it
// from moving by itself; collisions still push it apart from what it overlaps).
//
// Bodies are owned by the world. A PhysicsBody* stays valid until removeBody, or until the step
// after its node has left the scene (a node that was running and is no more loses its body then,
// so a removed picture never leaves an invisible obstacle). The game never sees a Box2D type.
// Main thread only.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "engine/geometry.h"
#include "engine/scene.h"

namespace engine {

class Node;
class PhysicsWorld;

inline constexpr float kNoVelocityLimit = std::numeric_limits<float>::infinity();

// How a body is made. The defaults are a dynamic body of density 1 that rotates and falls.
struct BodyDef {
  bool dynamic = true;
  float density = 1;
  float restitution = 0;
  float friction = 0.2f;
  // The body's mass; 0 keeps the mass that follows from density and area.
  float mass = 0;
  bool rotationEnabled = true;
  bool gravityEnabled = true;
  // Greatest speed, points per world second.
  float velocityLimit = kNoVelocityLimit;
};

// A body's shape in points around its origin: a circle (centre and radius) or a convex polygon
// (boxes included). For code that rebuilds the same bodies elsewhere, or checks where they are.
struct BodyShape {
  bool circle = false;
  Vec2 centre;
  float radius = 0;
  std::vector<Vec2> vertices;
};

class PhysicsBody {
 public:
  ~PhysicsBody();
  PhysicsBody(const PhysicsBody&) = delete;
  PhysicsBody& operator=(const PhysicsBody&) = delete;

  Node* getNode() const;
  bool isDynamic() const;
  // The body's origin in the scene's space; a move of the node not yet simulated counts.
  Vec2 getPosition() const;
  // Points per world second.
  Vec2 getVelocity() const;
  void setVelocity(Vec2 velocity);

  void setGravityEnabled(bool on);
  bool isGravityEnabled() const;
  void setVelocityLimit(float pointsPerSecond);
  float getVelocityLimit() const;
  void setMass(float mass);
  float getMass() const;
  void setRotationEnabled(bool on);
  bool isRotationEnabled() const;
  // False while the body sleeps (it has come to rest); gravity changes and node moves wake it.
  bool isAwake() const;
  // How the body was made, as it is now (later setters included), and its shape; with the
  // position these rebuild the same body (the physics benchmark steps the house's own bodies in a
  // bare Box2D world this way).
  BodyDef getDef() const;
  BodyShape getShape() const;

 private:
  friend class PhysicsWorld;
  struct Impl;
  explicit PhysicsBody(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class PhysicsWorld final : public SceneSimulation {
 public:
  static constexpr float kPointsPerMetre = 50;
  static constexpr float kFixedStep = 1.0f / 30;  // world seconds
  static constexpr int kMaxStepsPerFrame = 30;

  // Gives `scene` a new world (replacing any it had) and returns it.
  static PhysicsWorld* attachTo(Scene& scene);
  // The world of the scene that holds `node` (the node itself may be the scene), or nullptr.
  static PhysicsWorld* of(const Node* node);

  PhysicsWorld();
  ~PhysicsWorld() override;

  // Points per world second squared; wakes every body when the value changes.
  void setGravity(Vec2 gravity);
  Vec2 getGravity() const { return gravity_; }
  // World seconds per real second; 0 or less holds the world still.
  void setSpeed(float speed) { speed_ = speed; }
  float getSpeed() const { return speed_; }

  // A circle of `radius` points centred on the node's content. nullptr when the node is null.
  PhysicsBody* addCircle(Node* node, float radius, const BodyDef& def);
  // A box of `size` points centred on the node's content.
  PhysicsBody* addBox(Node* node, Size size, const BodyDef& def);
  // A convex polygon of 3 to 8 vertices in points around the node's position, in either winding.
  // nullptr when the vertices do not make one (too few or many, repeated, all on one line).
  PhysicsBody* addPolygon(Node* node, std::span<const Vec2> vertices, const BodyDef& def);

  // Removes the body (nullptr and bodies of other worlds are ignored).
  void removeBody(PhysicsBody* body);
  // The body on `node`, or nullptr.
  PhysicsBody* bodyOf(const Node* node) const;
  std::size_t getBodyCount() const { return bodies_.size(); }
  // Every body, in the order they were added.
  std::vector<PhysicsBody*> getBodies() const;

  // Runs the steps that dt seconds of real time hold at the current speed (the Director calls it).
  void advance(float dt) override;
  // World time not yet simulated, less than one step.
  double getPendingTime() const { return pending_; }

 private:
  struct Impl;
  PhysicsBody* addBody(Node* node, const BodyDef& def, const void* shape);
  void dropDepartedBodies();
  void followNodeMoves();
  void clampVelocities();
  void moveNodes();

  std::unique_ptr<Impl> impl_;
  std::vector<std::unique_ptr<PhysicsBody>> bodies_;
  Vec2 gravity_{0, 0};
  float speed_ = 1;
  double pending_ = 0;
};

}  // namespace engine
