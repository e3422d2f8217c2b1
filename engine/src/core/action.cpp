/*
 * Runs actions on nodes frame by frame. The manager keeps one element per target, found through a
 * map from node to position in a vector. An update steps the actions of unpaused elements by
 * index, so a removal only empties its slot and leaves the positions alone; compacting later
 * erases the empty slots and elements and rebuilds the map. An interval action turns its elapsed
 * seconds into a fraction and passes that to its own update.
 */
#include "engine/action.h"

#include <algorithm>

#include "engine/node.h"

namespace engine {

// --- IntervalAction -------------------------------------------------------------------------------
bool IntervalAction::initWithDuration(float d) {
  duration_ = d;
  return true;
}

void IntervalAction::startWithTarget(Node* target) {
  FiniteTimeAction::startWithTarget(target);
  elapsed_ = 0;
}

void IntervalAction::step(float dt) {
  elapsed_ += dt;
  float t = 1;
  // With a duration of 2, an elapsed 0.5 gives 0.25. The tolerance is the one isDone uses, so the
  // step that delivers 1 is also the one that ends the action; a zero duration delivers 1 on the
  // first step.
  if (duration_ > 0 && elapsed_ + kTimeEpsilon < duration_) t = static_cast<float>(elapsed_ / duration_);
  update(std::clamp(t, 0.0f, 1.0f));
}

bool IntervalAction::isDone() const { return elapsed_ + kTimeEpsilon >= duration_; }

// --- ActionManager --------------------------------------------------------------------------------
ActionManager::Element* ActionManager::find(const Node* target) {
  auto it = index_.find(target);
  return it == index_.end() ? nullptr : &elements_[it->second];
}

const ActionManager::Element* ActionManager::find(const Node* target) const {
  auto it = index_.find(target);
  return it == index_.end() ? nullptr : &elements_[it->second];
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
  if (!action || !target) return;
  Element* e = find(target);
  // The paused argument counts only for a target without an element; an existing element keeps its
  // own state.
  if (!e) {
    index_[target] = elements_.size();
    elements_.push_back(Element{RefPtr<Node>(target), {}, paused, false});
    e = &elements_.back();
  }
  e->removed = false;
  e->actions.emplace_back(action);
  // Starting comes last: a start hook that adds actions may reallocate the vectors, and e would
  // then dangle.
  action->startWithTarget(target);
}

namespace {
// Takes the action out of its slot before stopping it, so that a stop hook that touches the
// manager finds the slot empty.
void stopInSlot(RefPtr<Action>& slot) {
  // This reference keeps the action alive through its stop once the slot has let go.
  RefPtr<Action> keep = slot;
  slot.reset();
  keep->stop();
}
}  // namespace

void ActionManager::removeAction(Action* action) {
  if (!action) return;
  for (auto& e : elements_) {
    for (auto& a : e.actions) {
      if (a.get() == action) {
        stopInSlot(a);
        return;
      }
    }
  }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
  removeMatching(target, [](const Action&) { return true; }, false);
  // Within an update this waits for the end of the loop, since compacting would shift the elements
  // being indexed.
  if (!updating_) compact();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
  removeMatching(target, [tag](const Action& a) { return a.getTag() == tag; }, true);
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
  removeMatching(target, [tag](const Action& a) { return a.getTag() == tag; }, false);
}

void ActionManager::removeMatching(Node* target, const std::function<bool(const Action&)>& match, bool firstOnly) {
  Element* e = find(target);
  if (!e) return;
  for (auto& a : e->actions) {
    // Slots emptied earlier stay null until the next compaction.
    if (!a || !match(*a)) continue;
    stopInSlot(a);
    if (firstOnly) return;
  }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
  const Element* e = find(target);
  if (!e) return nullptr;
  for (auto& a : e->actions)
    if (a && a->getTag() == tag) return a.get();
  return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
  const Element* e = find(target);
  if (!e) return 0;
  return std::count_if(e->actions.begin(), e->actions.end(), [](auto& a) { return bool(a); });
}

void ActionManager::pauseTarget(Node* target) {
  if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
  if (Element* e = find(target)) e->paused = false;
}

void ActionManager::update(float dt) {
  updating_ = true;
  // Elements added during the loop are stepped from the next frame on.
  const std::size_t count = elements_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (elements_[i].paused) continue;
    // Taken before the loop, so actions that a callback adds to this target wait for the next
    // frame.
    const std::size_t actionCount = elements_[i].actions.size();
    for (std::size_t j = 0; j < actionCount; ++j) {
      // Index again each time: callbacks may add actions (reallocating the vectors).
      RefPtr<Action> action = elements_[i].actions[j];
      if (!action) continue;
      action->step(dt);
      // The step may have removed the action, which has then been stopped already; the slot is
      // compared again so that only an action still in place is finished here.
      if (elements_[i].actions[j] == action && action->isDone()) {
        elements_[i].actions[j].reset();
        action->stop();
      }
      // A callback may pause the target partway, and its remaining actions then miss this frame.
      if (elements_[i].paused) break;
    }
  }
  updating_ = false;
  compact();
}

void ActionManager::compact() {
  bool changed = false;
  for (auto& e : elements_) {
    std::erase_if(e.actions, [](const RefPtr<Action>& a) { return !a; });
    if (e.actions.empty()) {
      e.removed = true;
      changed = true;
    }
  }
  // Erasing slots inside an element moves no element, so the map still holds and needs no rebuild.
  if (!changed) return;
  // Drop empty elements; releasing their targets may delete nodes, which may call back into us,
  // so take them out first.
  std::vector<Element> keep, dropped;
  keep.reserve(elements_.size());
  for (auto& e : elements_) (e.removed ? dropped : keep).push_back(std::move(e));
  elements_ = std::move(keep);
  index_.clear();
  for (std::size_t i = 0; i < elements_.size(); ++i) index_[elements_[i].target.get()] = i;
  const bool wasUpdating = updating_;
  updating_ = true;  // deletions below must not compact again
  dropped.clear();
  updating_ = wasUpdating;
}

}  // namespace engine
