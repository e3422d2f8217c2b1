// One-finger touch input.
//
// A TouchListener hears a touch when its onTouchBegan returns true (it claims the touch); the
// claimer then gets the moves, the end or the cancel of that touch. Listeners are asked in
// priority order: fixed priorities below 0 first (lowest first), then listeners bound to nodes in
// scene-graph order (the node drawn on top first), then fixed priorities above 0. A swallowing
// listener that claims a touch hides it from the listeners after it. Listeners of nodes that are
// not running are skipped. Adding or removing listeners while a touch is dispatched is safe:
// removals take effect at once, additions from the next event (a synthetic event dispatched
// from inside a callback counts as the next event). A listener that ends its touch from inside its
// own began (a synthetic "ended" for that touch) holds no claim on it afterwards.
//
// The host and tests inject touches with TouchDispatcher::dispatch; the game dispatches synthetic
// events through the same call (for example an "ended" then a "began" for the same touch to hand a
// finger from one listener to another). Main thread only.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace engine {

class Node;

class Touch : public Ref {
 public:
  bool init() { return true; }
  int getId() const { return id_; }
  // Locations in world (design) coordinates.
  Vec2 getLocation() const { return location_; }
  Vec2 getPreviousLocation() const { return previous_; }
  Vec2 getStartLocation() const { return start_; }
  Vec2 getDelta() const { return location_ - previous_; }
  void setTouchInfo(int id, Vec2 location);

 private:
  friend class TouchDispatcher;
  int id_ = 0;
  Vec2 location_, previous_, start_;
  bool started_ = false;
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class TouchListener : public Ref {
 public:
  static TouchListener* create();
  bool init() { return true; }

  std::function<bool(Touch*)> onTouchBegan;
  std::function<void(Touch*)> onTouchMoved;
  std::function<void(Touch*)> onTouchEnded;
  std::function<void(Touch*)> onTouchCancelled;

  void setSwallowTouches(bool on) { swallow_ = on; }
  bool isSwallowTouches() const { return swallow_; }
  void setEnabled(bool on) { enabled_ = on; }
  bool isEnabled() const { return enabled_; }

 private:
  friend class TouchDispatcher;
  bool swallow_ = false;
  bool enabled_ = true;
  bool registered_ = false;
  bool removed_ = false;
  Node* node_ = nullptr;   // scene-graph priority when set
  int fixedPriority_ = 0;
  std::vector<int> claimed_;  // ids of the touches this listener claimed
};

class TouchDispatcher {
 public:
  // Binds the listener to a node: it is heard in the node's draw order, while the node runs.
  void addListenerWithSceneGraphPriority(TouchListener* listener, Node* node);
  // priority must not be 0.
  void addListenerWithFixedPriority(TouchListener* listener, int priority);
  void removeListener(TouchListener* listener);
  void removeListenersForNode(const Node* node);
  void removeAll();
  std::size_t listenerCount() const;

  // Delivers one touch event. Returns true when some listener claimed (began) or heard it.
  bool dispatch(TouchPhase phase, int touchId, Vec2 location);
  // The Touch object the dispatcher keeps for an active id, or nullptr.
  Touch* activeTouch(int touchId) const;

  // Called by nodes when they are cleaned up.
  void onNodeCleanup(const Node* node) { removeListenersForNode(node); }

 private:
  std::vector<TouchListener*> orderedListeners() const;
  // True while `touch` is still the live touch of `touchId` (not ended or replaced meanwhile).
  bool isActive(int touchId, const Touch* touch) const;
  void compact();

  std::vector<RefPtr<TouchListener>> listeners_;
  std::vector<RefPtr<TouchListener>> pendingAdds_;
  std::map<int, RefPtr<Touch>> touches_;
  int dispatching_ = 0;
};
}  // namespace engine
