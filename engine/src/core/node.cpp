/*
 * Keeps a tree of reference-counted nodes in which a parent owns its children and a child points
 * back with a plain pointer. Children stay sorted by local z, and equal z keeps the order of
 * insertion. Opacity and colour are pushed down the tree when they change, while world transforms
 * are worked out up the tree on request. The enter and exit hooks also travel downwards, and they
 * resume or pause each node's schedules and actions, so work given to a node outside a running
 * tree waits until it enters.
 */
#include "engine/node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/action.h"
#include "engine/director.h"

namespace engine {

namespace {
std::uint64_t nextArrival() {
  static std::uint64_t counter = 0;
  return ++counter;
}
float radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }
Scheduler& scheduler() { return Director::instance().getScheduler(); }
ActionManager& actionManager() { return Director::instance().getActionManager(); }
}  // namespace

Node* Node::create() { return engine::create<Node>(); }

Node::Node() : arrival_(nextArrival()) {}

Node::~Node() {
  // Children may outlive us (someone else holds them); they must not point back.
  for (auto& child : children_) child->parent_ = nullptr;
  // The callback made in scheduleUpdate captures this node's bare address, so the scheduler must
  // forget it before the memory goes.
  scheduler().unscheduleAllForTarget(this);
  Director::instance().getTouchDispatcher().removeListenersForNode(this);
  Director::instance().getAccelerometer().removeListenersForNode(this);
}

// --- geometry -------------------------------------------------------------------------------------
void Node::setPosition(Vec2 p) { position_ = p; }
void Node::setAnchorPoint(Vec2 anchor) { anchor_ = anchor; }
void Node::setIgnoreAnchorPointForPosition(bool ignore) { ignoreAnchor_ = ignore; }
void Node::setContentSize(Size size) {
  // An unchanged size returns early, so the hook below runs for real changes only.
  if (size == size_) return;
  size_ = size;
  onContentSizeChanged();
}
void Node::setScaleX(float s) { scaleX_ = s; }
void Node::setScaleY(float s) { scaleY_ = s; }
void Node::setRotation(float degrees) { rotation_ = degrees; }
void Node::setSkewX(float degrees) { skewX_ = degrees; }
void Node::setSkewY(float degrees) { skewY_ = degrees; }

// --- appearance -----------------------------------------------------------------------------------
void Node::setOpacity(std::uint8_t opacity) {
  opacity_ = opacity;
  // Without a cascading parent the factor is 255, which leaves the node's own opacity as it is.
  updateDisplayedOpacity(parent_ && parent_->cascadeOpacity_ ? parent_->displayedOpacity_ : 255);
}

// Scales in integers and rounds down: 128 under a parent passing 128 gives 128 * 128 / 255 = 64.
// The result is passed on only if this node cascades; otherwise its children do not depend on it.
void Node::updateDisplayedOpacity(std::uint8_t parentOpacity) {
  displayedOpacity_ = static_cast<std::uint8_t>(opacity_ * parentOpacity / 255);
  if (!cascadeOpacity_) return;
  for (auto& child : children_) child->updateDisplayedOpacity(displayedOpacity_);
}

void Node::setColor(Color3B color) {
  color_ = color;
  updateDisplayedColor(parent_ && parent_->cascadeColor_ ? parent_->displayedColor_ : Color3B::white());
  onColorChanged();
}

// Works like the opacity, channel by channel: 200 under a parent's 100 gives 78. White, 255 in
// each channel, changes nothing.
void Node::updateDisplayedColor(Color3B parent) {
  displayedColor_ = {static_cast<std::uint8_t>(color_.r * parent.r / 255),
                     static_cast<std::uint8_t>(color_.g * parent.g / 255),
                     static_cast<std::uint8_t>(color_.b * parent.b / 255)};
  if (!cascadeColor_) return;
  for (auto& child : children_) child->updateDisplayedColor(displayedColor_);
}

// The children's displayed values were worked out under the old setting, so they are recomputed at
// once. Switching off passes 255, which brings each child back to its own opacity.
void Node::setCascadeOpacityEnabled(bool on) {
  cascadeOpacity_ = on;
  const std::uint8_t passed = on ? displayedOpacity_ : 255;
  for (auto& child : children_) child->updateDisplayedOpacity(passed);
}

void Node::setCascadeColorEnabled(bool on) {
  cascadeColor_ = on;
  const Color3B passed = on ? displayedColor_ : Color3B::white();
  for (auto& child : children_) child->updateDisplayedColor(passed);
}

// --- tree -----------------------------------------------------------------------------------------
void Node::addChild(Node* child) { addChild(child, child->localZ_); }
void Node::addChild(Node* child, int localZOrder, int tag) {
  child->tag_ = tag;
  addChild(child, localZOrder);
}
void Node::addChild(Node* child, int localZOrder, const std::string& name) {
  child->name_ = name;
  addChild(child, localZOrder);
}

// Does nothing for null, for the node itself and for a child that still has a parent, so a child
// must be removed from its old parent first. The link, the parent pointer and the displayed values
// are set before onEnter, so that the hook sees the child in its final place.
void Node::addChild(Node* child, int localZOrder) {
  if (!child || child->parent_ || child == this) return;
  insertChild(child, localZOrder);
  child->parent_ = this;
  child->updateDisplayedOpacity(cascadeOpacity_ ? displayedOpacity_ : 255);
  child->updateDisplayedColor(cascadeColor_ ? displayedColor_ : Color3B::white());
  if (running_) {
    child->onEnter();
    // A child added while its parent's entrance still runs gets the hook when the entrance ends.
    if (transitionFinished_) child->onEnterTransitionDidFinish();
  }
}

void Node::insertChild(Node* child, int z) {
  child->localZ_ = z;
  child->arrival_ = nextArrival();
  // Finds the first child with a larger z, which puts the new one behind its equals: with 0, 0, 5
  // a new 0 goes to index 2. This relies on the list being sorted already.
  auto pos = std::upper_bound(children_.begin(), children_.end(), z,
                              [](int zz, const RefPtr<Node>& n) { return zz < n->localZ_; });
  children_.insert(pos, RefPtr<Node>(child));
}

Node* Node::getChildByTag(int tag) const {
  for (auto& child : children_)
    if (child->tag_ == tag) return child.get();
  return nullptr;
}

Node* Node::getChildByName(std::string_view name) const {
  for (auto& child : children_)
    if (child->name_ == name) return child.get();
  return nullptr;
}

// Goes down one level of direct children for each part of the path, so "a/b" is the child b of the
// child a. An empty path gives this node, and a part that matches no child ends the walk with
// nullptr.
Node* Node::findByPath(std::string_view path) const {
  const Node* node = this;
  while (node && !path.empty()) {
    const auto slash = path.find('/');
    node = node->getChildByName(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<Node*>(node);
}

// Searches depth first: everything below the first child is tried before the second child, so the
// match is not necessarily the one nearest to this node.
Node* Node::findDescendant(std::string_view name) const {
  for (auto& child : children_) {
    if (child->name_ == name) return child.get();
    if (Node* found = child->findDescendant(name)) return found;
  }
  return nullptr;
}

// Tries the path from here first, then looks for its first part at any depth and follows the rest
// from there. Only the first such match is tried: if the rest is missing below it, the result is
// nullptr even if another branch would fit.
Node* Node::findAnywhere(std::string_view path) const {
  if (Node* direct = findByPath(path)) return direct;
  const auto slash = path.find('/');
  Node* first = findDescendant(path.substr(0, slash));
  if (!first || slash == std::string_view::npos) return first;
  return first->findByPath(path.substr(slash + 1));
}

void Node::removeChild(Node* child, bool cleanup) {
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) {
      detachChild(i, cleanup);
      return;
    }
  }
}

// The exit hooks and the cleanup run while parent_ is still set, so they can reach the parent. The
// pointer is cleared before the list lets go of the child.
void Node::detachChild(std::size_t index, bool cleanup) {
  RefPtr<Node> child = children_[index];  // keeps it alive through its exit hooks
  if (running_) {
    child->onExitTransitionDidStart();
    child->onExit();
  }
  // Without cleanup the child keeps its actions and schedules. If it was running, onExit has
  // paused them, and the next onEnter resumes them, which suits a node that is moved to another
  // parent.
  if (cleanup) child->cleanup();
  child->parent_ = nullptr;
  // The hooks may have changed the children; find the child again.
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
}

void Node::removeChildByTag(int tag, bool cleanup) {
  if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}
void Node::removeChildByName(std::string_view name, bool cleanup) {
  if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}
void Node::removeAllChildren() { removeAllChildrenWithCleanup(true); }
// Removes from the end and reads the size afresh each time, because exit hooks may change the list
// in between.
void Node::removeAllChildrenWithCleanup(bool cleanup) {
  while (!children_.empty()) detachChild(children_.size() - 1, cleanup);
}
void Node::removeFromParentAndCleanup(bool cleanup) {
  if (parent_) parent_->removeChild(this, cleanup);
}

// Under a parent the change must go through the parent, or its list would no longer be sorted.
// Without one the value is just kept for a later addChild that gives no z.
void Node::setLocalZOrder(int z) {
  if (parent_) {
    parent_->reorderChild(this, z);
  } else {
    localZ_ = z;
  }
}

// Takes the child out and inserts it again, so it lands behind its equals even when its z stays
// the same. No enter or exit hooks run.
void Node::reorderChild(Node* child, int localZOrder) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  // Holds a reference while the list has none; otherwise the erase could destroy the child.
  RefPtr<Node> keep = *it;
  children_.erase(it);
  insertChild(child, localZOrder);
}

void Node::sortAllChildren() {
  // A stable sort, so children with the same z keep their drawing order.
  std::stable_sort(children_.begin(), children_.end(),
                   [](const RefPtr<Node>& l, const RefPtr<Node>& r) { return l->localZ_ < r->localZ_; });
}

// --- lifecycle ------------------------------------------------------------------------------------
void Node::onEnter() {
  // Set before the children are visited: a child that a hook adds meanwhile is not in the copy
  // below, and addChild enters it itself because the node already counts as running.
  running_ = true;
  resume();
  // Hooks may add or remove children, so the loop runs over a copy that also keeps them alive. The
  // parent check skips a child that an earlier hook has taken out.
  auto copy = children_;
  for (auto& child : copy)
    if (child->parent_ == this) child->onEnter();
}

void Node::onEnterTransitionDidFinish() {
  // Set first for the same reason as running_ in onEnter: a child added during this loop gets its
  // hook from addChild, once.
  transitionFinished_ = true;
  auto copy = children_;
  for (auto& child : copy)
    if (child->parent_ == this) child->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
  transitionFinished_ = false;
  auto copy = children_;
  for (auto& child : copy)
    if (child->parent_ == this) child->onExitTransitionDidStart();
}

void Node::onExit() {
  // Cleared before the children exit, so a child added by one of their hooks is not entered into a
  // tree that is leaving.
  running_ = false;
  transitionFinished_ = false;
  pause();
  auto copy = children_;
  for (auto& child : copy)
    if (child->parent_ == this) child->onExit();
}

// Drops actions, schedules and input listeners for the whole subtree, whether it is running or
// not. The copy keeps the children valid if one of them changes the list.
void Node::cleanup() {
  stopAllActions();
  unscheduleAllCallbacks();
  Director::instance().getTouchDispatcher().removeListenersForNode(this);
  Director::instance().getAccelerometer().removeListenersForNode(this);
  auto copy = children_;
  for (auto& child : copy) child->cleanup();
}

// --- transforms -----------------------------------------------------------------------------------
AffineTransform Node::getNodeToParentTransform() const {
  // p' = position + R * K * S * (p - anchor): scale in the node's axes, then skew, then rotate
  // (clockwise degrees, y up).
  const float r = radians(rotation_);
  const float cr = std::cos(r), sr = std::sin(r);
  const float tkx = std::tan(radians(skewX_)), tky = std::tan(radians(skewY_));
  AffineTransform t;
  // A point maps to x' = a * x + c * y + tx and y' = b * x + d * y + ty. At 90 degrees with scale
  // 1 and no skew, a and d are 0, b is -1 and c is 1, so the node's x axis points down, a
  // clockwise turn.
  t.a = scaleX_ * (cr + sr * tky);
  t.b = scaleX_ * (tky * cr - sr);
  t.c = scaleY_ * (cr * tkx + sr);
  t.d = scaleY_ * (cr - sr * tkx);
  const Vec2 anchor = getAnchorPointInPoints();
  Vec2 origin = position_;
  // Here the position names the lower left corner instead of the anchor. With position (10, 10)
  // and an anchor at (50, 50) the origin is (60, 60), and an unscaled, unrotated node gets a
  // translation of (10, 10).
  if (ignoreAnchor_) origin += anchor;
  t.tx = origin.x - (t.a * anchor.x + t.c * anchor.y);
  t.ty = origin.y - (t.b * anchor.x + t.d * anchor.y);
  return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
  AffineTransform t = getNodeToParentTransform();
  // Applies the node's own transform first and then each ancestor's outwards, up to and including
  // the root's.
  for (const Node* p = parent_; p; p = p->parent_) t = t.then(p->getNodeToParentTransform());
  return t;
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const { return getWorldToNodeTransform().apply(worldPoint); }
Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const { return getNodeToWorldTransform().apply(nodePoint); }
// Measures from the anchor instead of the lower left corner: the world point under the anchor
// gives (0, 0).
Vec2 Node::convertToNodeSpaceAR(Vec2 worldPoint) const {
  return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}
Vec2 Node::convertToWorldSpaceAR(Vec2 nodePoint) const {
  return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

// Covers this node's own content box in the parent's space; children reaching beyond it are not
// counted.
Rect Node::getBoundingBox() const {
  return getNodeToParentTransform().applyToRect(Rect(0, 0, size_.width, size_.height));
}
Rect Node::getWorldBoundingBox() const {
  return getNodeToWorldTransform().applyToRect(Rect(0, 0, size_.width, size_.height));
}

// --- actions --------------------------------------------------------------------------------------
Action* Node::runAction(Action* action) {
  if (!action) return nullptr;
  // The last argument asks for a paused start while the node is not running; the resume() in
  // onEnter sets the action going.
  actionManager().addAction(action, this, !running_);
  return action;
}
void Node::stopAllActions() { actionManager().removeAllActionsFromTarget(this); }
void Node::stopAction(Action* action) { actionManager().removeAction(action); }
void Node::stopActionByTag(int tag) { actionManager().removeActionByTag(tag, this); }
void Node::stopAllActionsByTag(int tag) { actionManager().removeAllActionsByTag(tag, this); }
Action* Node::getActionByTag(int tag) const { return actionManager().getActionByTag(tag, this); }
std::size_t Node::getNumberOfRunningActions() const {
  return actionManager().getNumberOfRunningActionsInTarget(this);
}

// --- schedules ------------------------------------------------------------------------------------
void Node::scheduleUpdate() {
  scheduler().scheduleUpdate(this, [this](float dt) { update(dt); }, !running_);
}
void Node::unscheduleUpdate() { scheduler().unscheduleUpdate(this); }
void Node::schedule(std::function<void(float)> fn, float interval, const std::string& key) {
  scheduler().schedule(this, key, std::move(fn), interval, Scheduler::kRepeatForever, 0, !running_);
}
void Node::scheduleOnce(std::function<void(float)> fn, float delay, const std::string& key) {
  // Interval 0 and repeat count 0 leave a single call after the delay.
  scheduler().schedule(this, key, std::move(fn), 0, 0, delay, !running_);
}
void Node::unschedule(const std::string& key) { scheduler().unschedule(this, key); }
bool Node::isScheduled(const std::string& key) const { return scheduler().isScheduled(this, key); }
void Node::unscheduleAllCallbacks() { scheduler().unscheduleAllForTarget(this); }
// Affects this node alone. Children are paused and resumed by their own onExit and onEnter, so a
// direct call does not stop a subtree.
void Node::pause() {
  scheduler().pauseTarget(this);
  actionManager().pauseTarget(this);
}
void Node::resume() {
  scheduler().resumeTarget(this);
  actionManager().resumeTarget(this);
}

}  // namespace engine
