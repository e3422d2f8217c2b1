/*
 * Checks how a node's position, anchor, scale, rotation and skew combine into world coordinates
 * and bounding boxes, against values worked out by hand. The parameterised cases put a child under
 * one transformed parent, convert a point to world space and bring it back; the plain tests cover
 * nested parents, boxes and bare Rect operations. Tests that build nodes create an EngineHarness
 * first, so it is destroyed only after the RefPtr that holds the tree.
 */
#include <gtest/gtest.h>

#include "engine/node.h"
#include "support/harness.h"

using namespace engine;

namespace {

void expectNear(Vec2 a, Vec2 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

// The child has only a position, so childPos + childLocalPoint is the point in the parent's space
// that the parent's transform maps to expectedWorld. In "scaled", (1, 1) + (1, 0) = (2, 1), and
// the scales 2 and 3 give (4, 3).
struct ConversionCase {
  const char* name;
  Vec2 parentPos, parentAnchor;
  Size parentSize;
  float parentScaleX, parentScaleY, parentRotation, parentSkewX, parentSkewY;
  Vec2 childPos;
  Vec2 childLocalPoint;
  Vec2 expectedWorld;
  friend void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, NodeToWorldAndBack) {
  velmora::testing::EngineHarness h;
  const auto& c = GetParam();
  RefPtr<Node> parent = Node::create();
  parent->setContentSize(c.parentSize);
  parent->setAnchorPoint(c.parentAnchor);
  parent->setPosition(c.parentPos);
  parent->setScaleX(c.parentScaleX);
  parent->setScaleY(c.parentScaleY);
  parent->setRotation(c.parentRotation);
  parent->setSkewX(c.parentSkewX);
  parent->setSkewY(c.parentSkewY);
  Node* child = Node::create();
  child->setPosition(c.childPos);
  parent->addChild(child);

  const Vec2 world = child->convertToWorldSpace(c.childLocalPoint);
  expectNear(world, c.expectedWorld);
  expectNear(child->convertToNodeSpace(world), c.childLocalPoint);
}

// Expected values worked by hand: p' = pos + R(-rot) * Skew * Scale * (p - anchor).
INSTANTIATE_TEST_SUITE_P(
    Parents, Conversion,
    ::testing::Values(
        ConversionCase{"plain", {100, 50}, {0, 0}, {10, 10}, 1, 1, 0, 0, 0, {5, 5}, {0, 0}, {105, 55}},
        ConversionCase{"anchored", {100, 100}, {0.5f, 0.5f}, {40, 20}, 1, 1, 0, 0, 0, {0, 0}, {0, 0}, {80, 90}},
        ConversionCase{"scaled", {0, 0}, {0, 0}, {10, 10}, 2, 3, 0, 0, 0, {1, 1}, {1, 0}, {4, 3}},
        // 90 degrees clockwise: local +x points down.
        ConversionCase{"rotated", {10, 10}, {0, 0}, {10, 10}, 1, 1, 90, 0, 0, {5, 0}, {0, 0}, {10, 5}},
        ConversionCase{"rotated about anchor", {50, 50}, {0.5f, 0.5f}, {20, 20}, 1, 1, 180, 0, 0, {0, 0}, {0, 0}, {60, 60}},
        // skew x 45 degrees: x' = x + y.
        ConversionCase{"skewed", {0, 0}, {0, 0}, {10, 10}, 1, 1, 0, 45, 0, {2, 4}, {0, 0}, {6, 4}},
        ConversionCase{"skewed y", {0, 0}, {0, 0}, {10, 10}, 1, 1, 0, 0, 45, {3, 1}, {0, 0}, {3, 4}},
        ConversionCase{"scaled and rotated", {0, 0}, {0, 0}, {10, 10}, 2, 2, -90, 0, 0, {1, 0}, {0, 0}, {0, 2}}),
    [](const auto& param) {
      std::string n = param.param.name;
      // googletest accepts only letters, digits and underscores here, so "skewed y" becomes
      // skewed_y. The cast matters because isalnum is undefined for negative char values.
      for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(Geometry, NestedParentsCompose) {
  velmora::testing::EngineHarness h;
  RefPtr<Node> a = Node::create();
  a->setPosition({100, 0});
  a->setRotation(90);
  Node* b = Node::create();
  b->setPosition({10, 0});  // in a's space: 10 along a's x, which points down in the world
  b->setScale(2);
  a->addChild(b);
  Node* c = Node::create();
  c->setPosition({1, 0});
  b->addChild(c);
  // From the inside out: b's scale turns (1, 0) into (2, 0), b's position makes it (12, 0), a's
  // quarter turn (0, -12), and a's position (100, -12).
  expectNear(c->convertToWorldSpace({0, 0}), {100, -12});
  expectNear(c->convertToNodeSpace({100, -12}), {0, 0});
}

TEST(Geometry, BoundingBoxInParentSpace) {
  velmora::testing::EngineHarness h;
  RefPtr<Node> n = Node::create();
  n->setContentSize({40, 20});
  n->setAnchorPoint({0.5f, 0.5f});
  n->setPosition({100, 100});
  EXPECT_EQ(n->getBoundingBox(), Rect(80, 90, 40, 20));
  n->setScale(2);
  EXPECT_EQ(n->getBoundingBox(), Rect(60, 80, 80, 40));
  n->setScale(1);
  // A quarter turn swaps the sides around the same centre (100, 100). The sine and cosine of 90
  // degrees are not exact in floating point, hence the tolerance below.
  n->setRotation(90);
  const Rect r = n->getBoundingBox();
  EXPECT_NEAR(r.origin.x, 90, 1e-3);
  EXPECT_NEAR(r.origin.y, 80, 1e-3);
  EXPECT_NEAR(r.size.width, 20, 1e-3);
  EXPECT_NEAR(r.size.height, 40, 1e-3);
}

// Through a scaled and moved parent: the box a player sees on the screen.
TEST(Geometry, WorldBoundingBoxGoesThroughEveryAncestor) {
  velmora::testing::EngineHarness h;
  RefPtr<Node> parent = Node::create();
  parent->setPosition({200, 50});
  parent->setScale(0.5f);
  RefPtr<Node> n = Node::create();
  n->setContentSize({40, 20});
  n->setAnchorPoint({0.5f, 0.5f});
  n->setPosition({100, 100});
  parent->addChild(n.get());
  EXPECT_EQ(n->getBoundingBox(), Rect(80, 90, 40, 20));
  EXPECT_EQ(n->getWorldBoundingBox(), Rect(240, 95, 20, 10));
  // The second rect only touches the first along y = 0; the union spans x 0 to 25 and y -5 to 10.
  EXPECT_EQ(Rect(0, 0, 10, 10).unionWith(Rect(5, -5, 20, 5)), Rect(0, -5, 25, 15));
}

TEST(Geometry, IgnoredAnchorPositionsTheCorner) {
  velmora::testing::EngineHarness h;
  RefPtr<Node> n = Node::create();
  n->setContentSize({40, 20});
  n->setAnchorPoint({0.5f, 0.5f});
  // With the anchor honoured, the lower left corner would land at (10 - 20, 10 - 10) = (-10, 0).
  n->setIgnoreAnchorPointForPosition(true);
  n->setPosition({10, 10});
  expectNear(n->convertToWorldSpace({0, 0}), {10, 10});
}

TEST(Geometry, RectContainsEdgesAndIntersects) {
  const Rect r(0, 0, 10, 10);
  // The far edges belong to the rect, so two rects that share just the corner (10, 10) intersect.
  EXPECT_TRUE(r.containsPoint({10, 10}));
  EXPECT_FALSE(r.containsPoint({10.01f, 5}));
  EXPECT_TRUE(r.intersectsRect(Rect(10, 10, 5, 5)));
  EXPECT_FALSE(r.intersectsRect(Rect(11, 0, 5, 5)));
}

}  // namespace
