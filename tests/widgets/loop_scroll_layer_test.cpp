// The looping scroll list: wrap-around positions, drags and the glide that follows them, the
// delegate's reports, entries without a width, easing rates and clipping.
#include <gtest/gtest.h>

#include <vector>

#include "engine/director.h"
#include "engine/scene.h"
#include "support/harness.h"
#include "widgets/LoopScrollLayer.h"

namespace {

struct Recorder : LoopScrollLayerEventDelegate {
  void changeCurrentObjects(LoopScrollLayer* list) override { changes.push_back(list->getCurrentIndex()); }
  void touchEvent(LoopScrollLayer*, engine::Touch*, int type) override { touches.push_back(type); }
  std::vector<int> changes;
  std::vector<int> touches;
};

class LoopScrollTest : public ::testing::Test {
 protected:
  // The list's origin, where the current object sits, in world space.
  static constexpr engine::Vec2 kOrigin{320, 100};

  LoopScrollLayer* makeList(int objects, int width) {
    engine::Scene* scene = engine::Scene::create();
    list = LoopScrollLayer::create();
    list->setObjectsWidth(width);
    list->setCheckTouchRectSize(640, 160);
    list->setCheckTouchRectOffset(0, 80);
    list->setDelegate(&recorder);
    list->setPosition(kOrigin);
    for (int i = 0; i < objects; ++i) list->Entry(engine::Node::create());
    scene->addChild(list);
    h.runScene(scene);
    return list;
  }

  // A finger inside the list's touch area moves by `dx` in `steps` equal moves, then lifts.
  void dragBy(float dx, int steps = 4, float dy = 0) {
    engine::Vec2 p{kOrigin.x, kOrigin.y + 80};
    h.press(p);
    for (int i = 0; i < steps; ++i) {
      h.tick();
      p = p + engine::Vec2(dx / float(steps), dy / float(steps));
      h.move(p);
    }
    h.release(p);
  }

  // Ticks until the glide has ended; the number of frames it took.
  int glide() {
    int frames = 0;
    while (list->getAutoScrollFlg() && frames < 300) {
      h.tick();
      ++frames;
    }
    return frames;
  }

  velmora::testing::EngineHarness h;
  Recorder recorder;
  LoopScrollLayer* list = nullptr;
};

TEST_F(LoopScrollTest, EachObjectSitsAtTheOriginAtItsScrollValue) {
  makeList(3, 640);
  const struct {
    int index;
    float scrollValue;
  } cases[] = {{0, 0}, {1, 1280}, {2, 640}};
  for (const auto& c : cases) {
    list->setCurrentObjects(c.index);
    EXPECT_EQ(list->getScrollValue(), c.scrollValue) << "object " << c.index;
    EXPECT_EQ(list->getCurrentIndex(), c.index);
    EXPECT_EQ(list->getObjects(c.index)->getPositionX(), 0) << "object " << c.index;
    for (int i = 0; i < 3; ++i) {
      const float x = list->getObjects(i)->getPositionX();
      EXPECT_TRUE(x == -640 || x == 0 || x == 640) << "object " << i << " at " << x;
    }
  }
  list->setCurrentObjects(3);
  list->setCurrentObjects(-1);
  EXPECT_EQ(list->getCurrentIndex(), 2) << "indexes outside the list are ignored";
  EXPECT_EQ(list->getObjects(3), nullptr);
  EXPECT_EQ(list->getObjects(-1), nullptr);
  EXPECT_EQ(list->getMaxScroll(), 1920);
}

// A drag ends on the neighbour in its direction when it reaches a fifth of the width (A = 128 for
// W = 640), else it glides back; every glide ends exactly on an object.
TEST_F(LoopScrollTest, ReleaseGlidesToTheNeighbourOrBack) {
  const struct {
    int objects;
    int width;
    std::vector<float> drags;
    int index;
    std::vector<int> changes;
  } cases[] = {
      {3, 640, {-200}, 1, {1}},
      {3, 640, {-100}, 0, {}},
      {3, 640, {+200}, 2, {2}},
      {3, 640, {+100}, 0, {}},
      {3, 640, {-127}, 0, {}},
      {3, 640, {-128}, 1, {1}},
      {3, 640, {-200, -200}, 2, {1, 2}},
      {3, 640, {-200, -200, -200}, 0, {1, 2, 0}},
      {3, 640, {+200, +200}, 1, {2, 1}},
      {2, 640, {-200}, 1, {1}},
      {2, 640, {+200}, 1, {1}},
      {5, 600, {+130}, 4, {4}},
      {5, 600, {-119}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.objects << " objects of " << c.width << ", first drag " << c.drags[0]
                                      << ", " << c.drags.size() << " drags");
    recorder = {};
    makeList(c.objects, c.width);
    for (float dx : c.drags) {
      dragBy(dx);
      glide();
      EXPECT_FALSE(list->getAutoScrollFlg());
      const float M = float(list->getMaxScroll());
      const float settled = list->getScrollValue();
      if (list->getCurrentIndex() == 0)
        EXPECT_TRUE(settled == 0 || settled == M) << settled;
      else
        EXPECT_EQ(settled, M - float(list->getCurrentIndex() * c.width));
    }
    EXPECT_EQ(list->getCurrentIndex(), c.index);
    EXPECT_EQ(recorder.changes, c.changes);
    EXPECT_EQ(list->getObjects(c.index)->getPositionX(), 0);
  }
}

// Moves whose sum is zero (there and back, or straight up: the gesture of dragging a seed out of
// the seed panel) glide back to the page they started on instead of flipping a page.
TEST_F(LoopScrollTest, AReleaseWithoutNetMovementGlidesBack) {
  const struct {
    const char* what;
    std::vector<engine::Vec2> moves;
  } cases[] = {
      {"left and back", {{-100, 0}, {+100, 0}}},
      {"right and back", {{+150, 0}, {-150, 0}}},
      {"straight up", {{0, 60}, {0, 60}, {0, 60}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorder = {};
    makeList(3, 640);
    engine::Vec2 p{kOrigin.x, kOrigin.y + 80};
    h.press(p);
    for (engine::Vec2 m : c.moves) {
      h.tick();
      p = p + m;
      h.move(p);
    }
    h.release(p);
    glide();
    EXPECT_EQ(list->getCurrentIndex(), 0);
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_EQ(list->getObjects(0)->getPositionX(), 0);
  }
}

// An owner that hands the finger on from inside a move report (the seed panel does, when a seed is
// dragged out of its window) ends the touch there: the list must then glide as after any release.
TEST_F(LoopScrollTest, ATouchEndedFromInsideAMoveReportStillGlides) {
  struct EndsOnMove : Recorder {
    void touchEvent(LoopScrollLayer* l, engine::Touch* touch, int type) override {
      Recorder::touchEvent(l, touch, type);
      if (type == 1 && !handedOver) {
        handedOver = true;
        engine::Director::instance().getTouchDispatcher().dispatch(engine::TouchPhase::Ended, touch->getId(),
                                                                   touch->getLocation());
      }
    }
    bool handedOver = false;
  } owner;
  makeList(3, 640);
  list->setDelegate(&owner);
  const engine::Vec2 p{kOrigin.x, kOrigin.y + 80};
  h.press(p);
  h.tick();
  h.move(p + engine::Vec2(60, 0));
  EXPECT_EQ(owner.touches, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(glide(), 6) << "60 points back at ten points a frame";
  EXPECT_EQ(list->getObjects(0)->getPositionX(), 0);
  EXPECT_EQ(list->getCurrentIndex(), 0);
  list->setDelegate(&recorder);
}

TEST_F(LoopScrollTest, EachGlideStepCoversAFifthOfTheRestButAtLeastTenPoints) {
  makeList(3, 640);
  dragBy(-100, 1);  // scroll value 1820, gliding back up to 1920
  ASSERT_EQ(list->getScrollValue(), 1820);
  std::vector<float> steps;
  while (list->getAutoScrollFlg() && steps.size() < 50) {
    h.tick();
    steps.push_back(list->getScrollValue());
  }
  const std::vector<float> expected = {1840, 1856, 1868, 1878, 1888, 1898, 1908, 1918, 1920};
  EXPECT_EQ(steps, expected);

  recorder = {};
  makeList(3, 640);
  list->setEasingRate(0.5f);
  dragBy(-200, 1);  // 1720, gliding down to 1280
  std::vector<float> halves;
  while (list->getAutoScrollFlg() && halves.size() < 50) {
    h.tick();
    halves.push_back(list->getScrollValue());
  }
  const std::vector<float> expectedHalves = {1500, 1390, 1335, 1307, 1293, 1283, 1280};
  EXPECT_EQ(halves, expectedHalves);
}

TEST_F(LoopScrollTest, EasingRateOutsideItsRangeIsIgnoredAndEveryEntryResetsIt) {
  makeList(2, 640);
  list->setEasingRate(0.05f);
  EXPECT_FLOAT_EQ(list->getEasingRate(), 0.2f);
  list->setEasingRate(1.5f);
  EXPECT_FLOAT_EQ(list->getEasingRate(), 0.2f);
  list->setEasingRate(0.5f);
  EXPECT_FLOAT_EQ(list->getEasingRate(), 0.5f);
  list->Entry(engine::Node::create());
  EXPECT_FLOAT_EQ(list->getEasingRate(), 0.2f);
}

TEST_F(LoopScrollTest, TouchesAreReportedOnlyInsideTheTouchAreaAndOnePageNeverMoves) {
  makeList(1, 640);
  dragBy(-300);
  glide();
  EXPECT_EQ(recorder.touches, (std::vector<int>{0, 2})) << "one object: began and ended only";
  EXPECT_EQ(list->getScrollValue(), 0);

  recorder = {};
  makeList(3, 640);
  h.press({kOrigin.x, kOrigin.y + 200});  // above the 160-high area
  h.move({kOrigin.x - 200, kOrigin.y + 200});
  h.release({kOrigin.x - 200, kOrigin.y + 200});
  glide();
  EXPECT_TRUE(recorder.touches.empty());
  EXPECT_EQ(list->getCurrentIndex(), 0);

  dragBy(-200, 2);
  EXPECT_EQ(recorder.touches, (std::vector<int>{0, 1, 1, 2}));
}

TEST_F(LoopScrollTest, AddCurrentObjectsIndexGlidesThatManyObjects) {
  makeList(4, 640);
  list->addCurrentObjectsIndex(LoopScrollLayer::kMoveLeft, 1);
  glide();
  EXPECT_EQ(list->getCurrentIndex(), 1);
  list->addCurrentObjectsIndex(LoopScrollLayer::kMoveRight, 2);
  glide();
  EXPECT_EQ(list->getCurrentIndex(), 3);
  list->addCurrentObjectsIndex(LoopScrollLayer::kMoveLeft, -1);
  EXPECT_FALSE(list->getAutoScrollFlg());
  EXPECT_EQ(recorder.changes, (std::vector<int>{1, 3}));
}

TEST_F(LoopScrollTest, SettlingOnTheSameObjectIsReportedOnlyWhenAsked) {
  makeList(3, 640);
  list->setSameCurrentIndexChangeCallBaclFlg(true);
  dragBy(-50);
  glide();
  EXPECT_EQ(recorder.changes, (std::vector<int>{0}));
}

// An entry before the list has a width has no length to wrap in: nothing is divided by zero, the
// objects stay at the origin and drags do nothing.
TEST_F(LoopScrollTest, EntriesWithoutAWidthDoNotScroll) {
  makeList(3, 0);
  EXPECT_EQ(list->getMaxScroll(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->getObjects(i)->getPositionX(), 0);
  dragBy(-200);
  glide();
  list->addCurrentObjectsIndex(LoopScrollLayer::kMoveLeft, 1);
  h.tick(3);
  EXPECT_EQ(list->getScrollValue(), 0);
  EXPECT_EQ(list->getCurrentIndex(), 0);

  list->setObjectsWidth(640);
  list->setCurrentObjects(1);
  EXPECT_EQ(list->getScrollValue(), 1280);
}

TEST_F(LoopScrollTest, ClippingIsOffUntilAFlagOrRectangleIsSet) {
  makeList(3, 640);
  engine::Rect clip;
  EXPECT_FALSE(list->getClipRect(clip));
  list->setClippingFlg(true);
  ASSERT_TRUE(list->getClipRect(clip));
  EXPECT_EQ(clip, engine::Rect(-320, -100, 640, 960)) << "one object wide, the window's height";
  list->setClippingRect(engine::Rect(-300, 0, 300, 160));
  ASSERT_TRUE(list->getClipRect(clip));
  EXPECT_EQ(clip, engine::Rect(-300, 0, 600, 160));
}

}  // namespace
