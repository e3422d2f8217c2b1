/*
 * Sends presses, moves and releases through the touch dispatcher and compares the order in which
 * listeners record them. A touch is offered front to back at its began; those that return true
 * claim it and receive its later phases, and a claiming listener that swallows hides it from the
 * ones behind. Several tests change the listeners from inside a callback, where the dispatcher
 * must cope with removals, additions and nested dispatches. Within the fixture, one log shared by
 * the listeners serves as the evidence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/accelerometer.h"
#include "engine/director.h"
#include "engine/touch.h"
#include "support/harness.h"

using namespace engine;
using velmora::testing::EngineHarness;

namespace {

class Touches : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = std::make_unique<EngineHarness>();
    h_->runScene(Scene::create());
  }
  TouchDispatcher& dispatcher() { return Director::instance().getTouchDispatcher(); }

  // A listener on a new node at z that records "<name>:<phase>" and claims when `claims`.
  TouchListener* listen(const std::string& name, int z, bool claims, bool swallow, Node* parent = nullptr) {
    Node* node = Node::create();
    (parent ? parent : h_->scene())->addChild(node, z);
    auto* l = TouchListener::create();
    l->setSwallowTouches(swallow);
    // The name and the claim are captured by value because the callback outlives this call. Tests
    // may replace single callbacks on the returned listener afterwards.
    l->onTouchBegan = [this, name, claims](Touch*) { log_.push_back(name + ":began"); return claims; };
    l->onTouchMoved = [this, name](Touch*) { log_.push_back(name + ":moved"); };
    l->onTouchEnded = [this, name](Touch*) { log_.push_back(name + ":ended"); };
    l->onTouchCancelled = [this, name](Touch*) { log_.push_back(name + ":cancelled"); };
    dispatcher().addListenerWithSceneGraphPriority(l, node);
    // Not an owning pointer: it is good only while the node stays in the tree, and a reused name
    // overwrites the earlier entry.
    nodes_[name] = node;
    return l;
  }

  std::unique_ptr<EngineHarness> h_;
  std::vector<std::string> log_;
  std::map<std::string, Node*> nodes_;
};

TEST_F(Touches, TopmostHearsFirstAndSwallowingStopsTheOthers) {
  listen("bottom", 0, true, false);
  listen("top", 5, true, true);
  h_->press({1, 1});
  h_->release({1, 1});
  EXPECT_EQ(log_, (std::vector<std::string>{"top:began", "top:ended"}));
}

TEST_F(Touches, LaterSiblingIsDrawnOnTopAtEqualZ) {
  listen("first", 0, false, false);
  listen("second", 0, false, false);
  h_->press({1, 1});
  EXPECT_EQ(log_, (std::vector<std::string>{"second:began", "first:began"}));
}

// Touch order is the reverse of drawing order: a child at z 0 is drawn over its parent and hears
// first, one at z -1 is drawn under it and hears last.
TEST_F(Touches, ChildHearsBeforeParent) {
  Node* parent = Node::create();
  h_->scene()->addChild(parent);
  auto* pl = TouchListener::create();
  pl->onTouchBegan = [this](Touch*) { log_.push_back("parent:began"); return false; };
  dispatcher().addListenerWithSceneGraphPriority(pl, parent);
  listen("child", 0, false, false, parent);
  listen("behind", -1, false, false, parent);
  h_->press({1, 1});
  EXPECT_EQ(log_, (std::vector<std::string>{"child:began", "parent:began", "behind:began"}));
}

// Returning false from began does not stop others from hearing it, but the decliner gets no
// further phase of that touch.
TEST_F(Touches, OnlyClaimersHearMovesAndEnds) {
  listen("claims", 0, true, false);
  listen("declines", 1, false, false);
  h_->press({1, 1});
  h_->move({2, 2});
  h_->release({2, 2});
  EXPECT_EQ(log_, (std::vector<std::string>{"declines:began", "claims:began", "claims:moved", "claims:ended"}));
}

TEST_F(Touches, FixedPrioritiesSurroundTheSceneGraph) {
  listen("graph", 0, false, false);
  auto* early = TouchListener::create();
  early->onTouchBegan = [this](Touch*) { log_.push_back("early"); return false; };
  auto* late = TouchListener::create();
  late->onTouchBegan = [this](Touch*) { log_.push_back("late"); return false; };
  // Added in the opposite order to their priorities, so the result shows sorting, not arrival.
  // Negative priorities come before the scene graph and positive ones after it.
  dispatcher().addListenerWithFixedPriority(late, 10);
  dispatcher().addListenerWithFixedPriority(early, -10);
  h_->press({0, 0});
  EXPECT_EQ(log_, (std::vector<std::string>{"early", "graph:began", "late"}));
}

TEST_F(Touches, SyntheticEndedThenBeganHandsTheFingerOver) {
  // The first owner ends the touch and begins it again so that a listener added meanwhile claims it.
  auto* first = listen("first", 0, true, true);
  TouchListener* second = nullptr;
  first->onTouchMoved = [&](Touch* t) {
    log_.push_back("first:moved");
    // Makes the handover happen once only.
    if (second) return;
    second = listen("second", 1, true, true);
    // Location and id are copied before the Ended dispatch, since that ends the very touch t
    // refers to.
    const Vec2 at = t->getLocation();
    const int id = t->getId();
    dispatcher().dispatch(TouchPhase::Ended, id, at);
    // The second listener lies on top and swallows, so it claims this began and the first never
    // hears it. The move to (6, 6) and the release then go to the second alone.
    dispatcher().dispatch(TouchPhase::Began, id, at);
  };
  h_->press({0, 0});
  h_->move({5, 5});
  h_->move({6, 6});
  h_->release({6, 6});
  EXPECT_EQ(log_, (std::vector<std::string>{"first:began", "first:moved", "first:ended", "second:began",
                                            "second:moved", "second:ended"}));
}

// A listener that ends its own touch from inside its began (as a harvest that opens a panel does)
// keeps no claim: the next finger, which it declines, goes to the listener beneath, moves included.
TEST_F(Touches, ListenerEndingItsTouchInsideBeganKeepsNoClaim) {
  auto* top = listen("top", 5, true, true);
  listen("beneath", 0, true, true);
  bool endOwnTouch = true;
  top->onTouchBegan = [&](Touch* t) {
    log_.push_back("top:began");
    if (!endOwnTouch) return false;
    endOwnTouch = false;
    dispatcher().dispatch(TouchPhase::Ended, t->getId(), t->getLocation());
    // Returns true although the touch has already ended; the dispatcher must not record a claim
    // from it, or the next finger's moves would reach this listener too.
    return true;
  };
  h_->press({1, 1});
  EXPECT_EQ(dispatcher().activeTouch(0), nullptr) << "the touch ended inside its began";
  h_->move({2, 2});     // the ended finger moves on: nobody hears it
  h_->release({2, 2});
  h_->press({3, 3});    // the next finger: declined by the top, claimed beneath
  h_->move({4, 4});
  h_->release({4, 4});
  EXPECT_EQ(log_, (std::vector<std::string>{"top:began", "top:began", "beneath:began", "beneath:moved",
                                            "beneath:ended"}));
}

// The killer is in front and runs first, so the victim is removed after the dispatch has begun but
// before its own turn.
TEST_F(Touches, ListenerRemovedDuringDispatchIsNotCalled) {
  auto* victim = listen("victim", 0, true, false);
  auto* killer = listen("killer", 1, false, false);
  killer->onTouchBegan = [&](Touch*) {
    log_.push_back("killer:began");
    dispatcher().removeListener(victim);
    return false;
  };
  h_->press({0, 0});
  EXPECT_EQ(log_, (std::vector<std::string>{"killer:began"}));
}

TEST_F(Touches, NodeRemovedDuringDispatchTakesItsListener) {
  listen("victim", 0, true, false);
  auto* killer = listen("killer", 1, false, false);
  killer->onTouchBegan = [&](Touch*) {
    nodes_["victim"]->removeFromParent();
    return false;
  };
  h_->press({0, 0});
  h_->release({0, 0});
  EXPECT_TRUE(log_.empty());
  // Only the killer's listener remains; the victim's went with its node.
  EXPECT_EQ(dispatcher().listenerCount(), 1u);
}

TEST_F(Touches, ListenerAddedDuringDispatchHearsFromTheNextEvent) {
  auto* adder = listen("adder", 0, true, false);
  adder->onTouchBegan = [&](Touch*) {
    log_.push_back("adder:began");
    // The new listener sits in front of the adder, yet misses the press that is under way. At the
    // second press it hears first and, as it does not swallow, the adder follows. That press adds
    // yet another listener, which has heard nothing when the log is compared.
    listen("added", 1, true, false);
    return true;
  };
  h_->press({0, 0});
  h_->release({0, 0});
  h_->press({0, 0});
  EXPECT_EQ(log_, (std::vector<std::string>{"adder:began", "adder:ended", "added:began", "adder:began"}));
}

TEST_F(Touches, DisabledListenersAndStoppedNodesHearNothing) {
  auto* l = listen("off", 0, true, false);
  l->setEnabled(false);
  // This node never joins the scene, so it is not running and its listener stays silent even
  // though it is enabled.
  RefPtr<Node> detached = Node::create();
  auto* l2 = TouchListener::create();
  l2->onTouchBegan = [&](Touch*) { log_.push_back("detached"); return true; };
  dispatcher().addListenerWithSceneGraphPriority(l2, detached.get());
  h_->press({0, 0});
  EXPECT_TRUE(log_.empty());
}

TEST_F(Touches, TouchKeepsStartPreviousAndDelta) {
  Vec2 start, prev, delta;
  auto* l = listen("t", 0, true, false);
  l->onTouchMoved = [&](Touch* t) {
    start = t->getStartLocation();
    prev = t->getPreviousLocation();
    delta = t->getDelta();
  };
  h_->press({1, 1});
  h_->move({4, 5});
  h_->move({6, 9});
  // Start stays at the press, while previous is the location one event back: (6, 9) - (4, 5) gives
  // the delta (2, 4).
  EXPECT_EQ(start, Vec2(1, 1));
  EXPECT_EQ(prev, Vec2(4, 5));
  EXPECT_EQ(delta, Vec2(2, 4));
}

TEST(Accelerometer, OnlyWhileEnabledAndRunning) {
  EngineHarness h;
  h.runScene(Scene::create());
  auto& acc = Director::instance().getAccelerometer();
  int heard = 0;
  acc.addListener(AccelerationListener::create([&](const Acceleration&) { ++heard; }), h.scene());
  // Disabling only mutes dispatch. The listener stays registered, so it hears the next sample
  // after enabling without being added again.
  acc.setEnabled(false);
  acc.dispatch({0.1, 0.2, -1});
  EXPECT_EQ(heard, 0);
  acc.setEnabled(true);
  acc.dispatch({0.1, 0.2, -1});
  EXPECT_EQ(heard, 1);
  acc.removeListenersForNode(h.scene());
  acc.dispatch({0.1, 0.2, -1});
  EXPECT_EQ(heard, 1);
}

}  // namespace
