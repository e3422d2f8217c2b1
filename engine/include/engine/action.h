// Actions: changes of a node over time, advanced once per frame by the frame's dt.
//
// An action is started on a target with Node::runAction and stepped by the ActionManager during
// Director::tick, after the scheduler. An action that runs to its end is removed. Interval actions
// map elapsed time to a normalised t in [0, 1] and call update(t); composite actions (sequence,
// spawn, repeat) split one frame's time between their parts, so a call at the end of a move fires
// on the frame in which the move ends. Time comparisons use a tolerance of 1e-4 s so that sums of
// float frame lengths land on the frame a person expects.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/ref.h"

namespace engine {

class Node;

class Action : public Ref {
 public:
  static constexpr int kInvalidTag = -1;
  static constexpr double kTimeEpsilon = 1e-4;

  virtual void startWithTarget(Node* target) { target_ = target; }
  // Called once when the action ends or is stopped.
  virtual void stop() { target_ = nullptr; }
  virtual void step(float dt) = 0;
  virtual bool isDone() const = 0;
  // A fresh copy (for actions that are reused, such as repeats).
  virtual Action* clone() const = 0;

  Node* getTarget() const { return target_; }
  void setTag(int tag) { tag_ = tag; }
  int getTag() const { return tag_; }

 protected:
  Node* target_ = nullptr;

 private:
  int tag_ = kInvalidTag;
};

// An action with a duration. Subclasses implement update(t) with t in [0, 1].
class FiniteTimeAction : public Action {
 public:
  float getDuration() const { return duration_; }
  void setDuration(float d) { duration_ = d; }
  virtual void update(float t) = 0;

 protected:
  float duration_ = 0;
};

// Accumulates elapsed time and maps it to t = elapsed / duration.
class IntervalAction : public FiniteTimeAction {
 public:
  void startWithTarget(Node* target) override;
  void step(float dt) override;
  bool isDone() const override;
  double getElapsed() const { return elapsed_; }

 protected:
  bool initWithDuration(float d);
  double elapsed_ = 0;
};

// Runs the actions of every node; owned by the Director.
class ActionManager {
 public:
  void addAction(Action* action, Node* target, bool paused);
  void removeAction(Action* action);
  void removeAllActionsFromTarget(Node* target);
  void removeActionByTag(int tag, Node* target);
  void removeAllActionsByTag(int tag, Node* target);
  Action* getActionByTag(int tag, const Node* target) const;
  std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
  void pauseTarget(Node* target);
  void resumeTarget(Node* target);
  void update(float dt);

 private:
  struct Element {
    RefPtr<Node> target;
    std::vector<RefPtr<Action>> actions;
    bool paused = false;
    bool removed = false;
  };
  Element* find(const Node* target);
  const Element* find(const Node* target) const;
  void removeMatching(Node* target, const std::function<bool(const Action&)>& match, bool firstOnly);
  void compact();

  std::vector<Element> elements_;  // in order of first action, for a deterministic order
  std::unordered_map<const Node*, std::size_t> index_;
  bool updating_ = false;
};

}  // namespace engine
