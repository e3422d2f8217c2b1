/*
 * Turns raw touch events into listener callbacks. dispatch() finds or creates the Touch for a
 * finger id, takes the visiting order from orderedListeners() and calls the listeners. One that
 * returns true from its began callback claims the id, and later phases of that id go just to
 * claimants. Callbacks may add or remove listeners or dispatch again, so while dispatching_ is
 * above zero additions wait in pendingAdds_ and removals just set removed_; compact() drops the
 * marked entries once the outermost dispatch ends.
 */
#include "engine/touch.h"

#include <algorithm>
#include <unordered_map>

#include "engine/director.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace engine {

void Touch::setTouchInfo(int id, Vec2 location) {
  id_ = id;
  // On the first call all three positions are equal. For calls with (10, 10) and then (15, 12),
  // previous_ becomes (10, 10), location_ (15, 12) and start_ stays at (10, 10).
  previous_ = started_ ? location_ : location;
  location_ = location;
  if (!started_) {
    start_ = location;
    started_ = true;
  }
}

TouchListener* TouchListener::create() { return engine::create<TouchListener>(); }

void TouchDispatcher::addListenerWithSceneGraphPriority(TouchListener* listener, Node* node) {
  if (!listener || !node || listener->registered_) return;
  listener->node_ = node;
  listener->fixedPriority_ = 0;
  listener->registered_ = true;
  listener->removed_ = false;
  (dispatching_ ? pendingAdds_ : listeners_).emplace_back(listener);
}

void TouchDispatcher::addListenerWithFixedPriority(TouchListener* listener, int priority) {
  // Priority 0 is refused: the sign decides whether a fixed listener goes before or after the
  // scene graph, and zero has no side. A registered listener is ignored until it is removed.
  if (!listener || priority == 0 || listener->registered_) return;
  listener->node_ = nullptr;
  listener->fixedPriority_ = priority;
  listener->registered_ = true;
  listener->removed_ = false;
  (dispatching_ ? pendingAdds_ : listeners_).emplace_back(listener);
}

void TouchDispatcher::removeListener(TouchListener* listener) {
  if (!listener) return;
  // The mark works at once even in the middle of a dispatch, because the loop there checks
  // removed_ before calling a listener.
  listener->removed_ = true;
  listener->registered_ = false;
  listener->claimed_.clear();
  if (!dispatching_) compact();
}

void TouchDispatcher::removeListenersForNode(const Node* node) {
  for (auto* list : {&listeners_, &pendingAdds_})
    for (auto& l : *list)
      if (l->node_ == node) {
        l->removed_ = true;
        l->registered_ = false;
        l->claimed_.clear();
      }
  if (!dispatching_) compact();
}

void TouchDispatcher::removeAll() {
  for (auto* list : {&listeners_, &pendingAdds_})
    for (auto& l : *list) {
      l->removed_ = true;
      l->registered_ = false;
    }
  touches_.clear();
  if (!dispatching_) compact();
}

std::size_t TouchDispatcher::listenerCount() const {
  std::size_t n = 0;
  for (auto& l : listeners_) n += !l->removed_;
  for (auto& l : pendingAdds_) n += !l->removed_;
  return n;
}

void TouchDispatcher::compact() {
  std::erase_if(listeners_, [](auto& l) { return l->removed_; });
  std::erase_if(pendingAdds_, [](auto& l) { return l->removed_; });
}

namespace {
// Visit order of the running scene: children below 0, the node, the other children.
void numberNodes(Node* node, std::unordered_map<const Node*, std::size_t>& order, std::size_t& next) {
  const auto& children = node->getChildren();
  std::size_t i = 0;
  // Relies on the children being sorted by local z: the scan stops at the first one that is not
  // negative, and the rest are numbered after the node.
  for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) numberNodes(children[i].get(), order, next);
  order[node] = next++;
  for (; i < children.size(); ++i) numberNodes(children[i].get(), order, next);
}

}  // namespace

std::vector<TouchListener*> TouchDispatcher::orderedListeners() const {
  std::unordered_map<const Node*, std::size_t> order;
  std::size_t next = 0;
  if (Scene* scene = Director::instance().getRunningScene()) numberNodes(scene, order, next);

  struct Key {
    TouchListener* l;
    int band;        // 0: fixed < 0, 1: scene graph, 2: fixed > 0
    double primary;  // fixed priority, or -(global z) for scene graph
    double secondary;
  };
  std::vector<Key> keys;
  for (auto& l : listeners_) {
    if (l->removed_) continue;
    if (l->node_) {
      auto it = order.find(l->node_);
      if (it == order.end() || !l->node_->isRunning()) continue;
      // Negating puts higher global z first and, within one global z, later visited nodes first:
      // visit numbers 0, 1, 2 become 0, -1, -2, so node 2 is asked before 1 and 0.
      keys.push_back({l.get(), 1, -double(l->node_->getGlobalZOrder()), -double(it->second)});
    } else {
      keys.push_back({l.get(), l->fixedPriority_ < 0 ? 0 : 2, double(l->fixedPriority_), 0});
    }
  }
  // Stable, so fixed listeners of equal priority, or several listeners on one node, keep the order
  // they have in listeners_.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.band != b.band) return a.band < b.band;
    if (a.primary != b.primary) return a.primary < b.primary;
    return a.secondary < b.secondary;
  });
  std::vector<TouchListener*> out;
  out.reserve(keys.size());
  for (auto& k : keys) out.push_back(k.l);
  return out;
}

bool TouchDispatcher::isActive(int touchId, const Touch* touch) const {
  auto it = touches_.find(touchId);
  // Compares the object too, since a callback may have begun a new touch under the same id.
  return it != touches_.end() && it->second.get() == touch;
}

Touch* TouchDispatcher::activeTouch(int touchId) const {
  auto it = touches_.find(touchId);
  return it == touches_.end() ? nullptr : it->second.get();
}

bool TouchDispatcher::dispatch(TouchPhase phase, int touchId, Vec2 location) {
  RefPtr<Touch> touch;
  // A scene change in progress takes no new fingers.
  if (phase == TouchPhase::Began && Director::instance().isInTransition()) return false;
  if (phase == TouchPhase::Began) {
    touch = RefPtr<Touch>(engine::create<Touch>());
    touches_[touchId] = touch;
  } else {
    auto it = touches_.find(touchId);
    if (it == touches_.end()) return false;  // a move or end of a touch that never began
    touch = it->second;
  }
  touch->setTouchInfo(touchId, location);

  // Listeners added since the last event join now, so a synthetic event dispatched from inside a
  // callback already reaches a listener that the callback added.
  for (auto& l : pendingAdds_) listeners_.push_back(l);
  pendingAdds_.clear();
  // A counter, not a flag, because a callback may call dispatch() again; the inner call must not
  // compact while the outer one is under way.
  ++dispatching_;
  bool heard = false;
  // Keep the listeners alive while their callbacks run.
  std::vector<RefPtr<TouchListener>> held;
  for (TouchListener* l : orderedListeners()) held.emplace_back(l);
  for (auto& l : held) {
    if (l->removed_ || !l->enabled_) continue;
    if (phase == TouchPhase::Began) {
      if (!l->onTouchBegan || !l->onTouchBegan(touch.get())) continue;
      if (l->removed_) continue;
      heard = true;
      // A listener may end the touch from inside its own began (a synthetic "ended"): the touch
      // is over then, so the listener keeps no claim on it and nobody else is asked.
      if (!isActive(touchId, touch.get())) break;
      l->claimed_.push_back(touchId);
      if (l->swallow_) break;
      continue;
    }
    auto claim = std::find(l->claimed_.begin(), l->claimed_.end(), touchId);
    if (claim == l->claimed_.end()) continue;
    heard = true;
    if (phase == TouchPhase::Moved) {
      if (l->onTouchMoved) l->onTouchMoved(touch.get());
    } else {
      // The claim goes before the callback runs, so a nested end event for the same id from inside
      // it finds no claim here and does not call this listener again.
      l->claimed_.erase(std::find(l->claimed_.begin(), l->claimed_.end(), touchId));
      auto& fn = phase == TouchPhase::Ended ? l->onTouchEnded : l->onTouchCancelled;
      if (fn) fn(touch.get());
    }
    if (l->swallow_) break;
  }
  --dispatching_;
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    auto it = touches_.find(touchId);
    // A nested event may have ended this touch or begun a new one under its id; the new one must
    // stay.
    if (it != touches_.end() && it->second == touch) touches_.erase(it);
  }
  if (!dispatching_) {
    for (auto& l : pendingAdds_) listeners_.push_back(l);
    pendingAdds_.clear();
    compact();
  }
  return heard;
}

}  // namespace engine
