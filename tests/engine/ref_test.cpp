/*
 * Checks who keeps an engine object alive and how the node tree orders, finds and tints its
 * children. A created object starts with one reference held by the autorelease pool, which the end
 * of a frame drops; after that it lives only through retain, a RefPtr or a parent. The lifetime
 * tests therefore tick before they read counts, and watch destruction through a shared counter
 * that each of them resets first.
 */
#include <gtest/gtest.h>

#include "engine/director.h"
#include "engine/node.h"
#include "support/harness.h"

using namespace engine;

namespace {

int g_alive = 0;
// Counts live instances, so a test can see a destruction without touching a pointer that may be
// dead.
struct Tracked : Node {
  static Tracked* create() { return engine::create<Tracked>(); }
  Tracked() { ++g_alive; }
  ~Tracked() override { --g_alive; }
};

TEST(RefCounting, CreatedObjectsDieAtTheEndOfTheFrameUnlessHeld) {
  velmora::testing::EngineHarness h;
  g_alive = 0;
  Tracked::create();
  Tracked* held = Tracked::create();
  held->retain();
  EXPECT_EQ(g_alive, 2);
  // The held object goes from two references to one, while the other loses its only one and dies.
  h.tick();
  EXPECT_EQ(g_alive, 1);
  EXPECT_EQ(held->getReferenceCount(), 1u);
  held->release();
  EXPECT_EQ(g_alive, 0);
}

TEST(RefCounting, ParentsOwnChildren) {
  velmora::testing::EngineHarness h;
  g_alive = 0;
  {
    RefPtr<Node> parent = Node::create();
    parent->addChild(Tracked::create());
    h.tick();
    EXPECT_EQ(g_alive, 1);
    parent->removeAllChildren();
    EXPECT_EQ(g_alive, 0);
    // This child still has the pool's reference when the parent dies at the end of the block, so
    // it goes only with the tick below.
    parent->addChild(Tracked::create());
  }
  h.tick();
  EXPECT_EQ(g_alive, 0);
}

TEST(RefCounting, RefPtrCopiesShareAndRelease) {
  velmora::testing::EngineHarness h;
  g_alive = 0;
  RefPtr<Tracked> a = Tracked::create();
  // Drops the pool's reference; without it the counts below would be one higher.
  h.tick();
  {
    RefPtr<Tracked> b = a;
    EXPECT_EQ(a->getReferenceCount(), 2u);
  }
  EXPECT_EQ(a->getReferenceCount(), 1u);
  a.reset();
  EXPECT_EQ(g_alive, 0);
}

TEST(RefCounting, FailedInitDeletesAndReturnsNull) {
  struct Failing : Ref {
    bool init(int v) { return v > 0; }
  };
  // A false result from init deletes the object, so the caller gets null and has nothing to
  // release.
  EXPECT_EQ(engine::create<Failing>(0), nullptr);
  EXPECT_NE(engine::create<Failing>(1), nullptr);
  AutoreleasePool::current().drain();
}

TEST(Tree, ChildrenStayInZOrderWithArrivalTies) {
  velmora::testing::EngineHarness h;
  RefPtr<Node> p = Node::create();
  Node* a = Node::create();
  Node* b = Node::create();
  Node* c = Node::create();
  p->addChild(a, 1, "a");
  p->addChild(b, -1, "b");
  p->addChild(c, 1, "c");
  std::string order;
  for (auto& n : p->getChildren()) order += n->getName();
  EXPECT_EQ(order, "bac");
  // Moving b from -1 to 5 puts it behind a and c, which keep their arrival order at equal z.
  b->setLocalZOrder(5);
  order.clear();
  for (auto& n : p->getChildren()) order += n->getName();
  EXPECT_EQ(order, "acb");
}

TEST(Tree, LookupByTagNameAndPath) {
  velmora::testing::EngineHarness h;
  RefPtr<Node> root = Node::create();
  Node* bg = Node::create();
  root->addChild(bg, 0, "Sprite_Bg");
  Node* slot = Node::create();
  bg->addChild(slot, 0, "Sprite_Mad_21");
  slot->setTag(21);
  EXPECT_EQ(root->findByPath("Sprite_Bg/Sprite_Mad_21"), slot);
  EXPECT_EQ(root->findByPath("Sprite_Bg/Missing"), nullptr);
  EXPECT_EQ(root->findDescendant("Sprite_Mad_21"), slot);
  EXPECT_EQ(bg->getChildByTag(21), slot);
}

TEST(Tree, OpacityAndColourCascadeWhenEnabled) {
  velmora::testing::EngineHarness h;
  RefPtr<Node> p = Node::create();
  Node* c = Node::create();
  p->addChild(c);
  p->setOpacity(128);
  EXPECT_EQ(c->getDisplayedOpacity(), 255);
  p->setCascadeOpacityEnabled(true);
  EXPECT_EQ(c->getDisplayedOpacity(), 128);
  c->setOpacity(128);
  // Both opacities multiply: 128 * 128 / 255 is about 64.
  EXPECT_EQ(c->getDisplayedOpacity(), 64);
  p->setCascadeColorEnabled(true);
  p->setColor({255, 0, 128});
  EXPECT_EQ(c->getDisplayedColor(), (Color3B{255, 0, 128}));
}

}  // namespace
