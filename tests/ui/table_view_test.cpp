/*
 * Checks a table view that shows a long list with only the cells that fit in its window. Source
 * acts as data source and delegate at once: the table asks it for the count, the cell size and
 * each cell, and it records those calls for the tests to compare. The fixture's make builds a
 * table over 20 cells of 200 by 100 and loads it. The tests then set the offset or send touches
 * through the harness and check which cells are visible, where they sit and which were reused.
 */
#include "engine/table_view.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/button.h"
#include "engine/director.h"
#include "engine/panel.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "support/harness.h"

namespace {

using velmora::testing::EngineHarness;
using engine::Vec2;

// A list of `count` cells of one size that records what the table asks.
class Source : public engine::TableViewDataSource, public engine::TableViewDelegate {
 public:
  Source(long count, engine::Size cell) : count_(count), cell_(cell) {}

  engine::Size cellSizeForIndex(engine::TableView*, long) override { return cell_; }
  engine::TableViewCell* cellAtIndex(engine::TableView* table, long idx) override {
    asked.push_back(idx);
    // A cell that left the view is taken back first, and a new one is made only when none is free.
    // A table that asked without recycling would show up as a growing made set.
    engine::TableViewCell* cell = table->dequeueCell();
    if (cell) {
      ++reused;
    } else {
      cell = engine::TableViewCell::create();
      made.insert(cell);
    }
    // Set on new and recycled cells alike, so a cell whose tag differs from its index was not
    // filled again for its new place.
    cell->setTag(int(idx));
    return cell;
  }
  long numberOfCells(engine::TableView*) override {
    ++countAsked;
    return count_;
  }
  void cellTouched(engine::TableView*, engine::TableViewCell* cell) override { touched.push_back(cell->getIdx()); }
  void scrollViewDidScroll(engine::TableView*) override { ++scrolls; }

  // The table learns of the new count only at the next reloadData.
  void setCount(long n) { count_ = n; }

  std::vector<long> asked, touched;
  // The pointers serve to count distinct cells; the set does not own them.
  std::set<engine::TableViewCell*> made;
  int reused = 0, countAsked = 0, scrolls = 0;

 private:
  long count_;
  engine::Size cell_;
};

// Collects the indices in a set, so the tests do not depend on the order in which the table keeps
// its cells.
std::set<long> visibleIndices(const engine::TableView* t) {
  std::set<long> out;
  for (const auto& c : t->getVisibleCells()) out.insert(c->getIdx());
  return out;
}

class TableViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_ = engine::Scene::create();
    engine_.runScene(scene_);
  }

  engine::TableView* make(engine::ScrollDirection dir, engine::VerticalFillOrder order = engine::VerticalFillOrder::TopDown) {
    engine::TableView* t = engine::TableView::create(&source_, dir == engine::ScrollDirection::Vertical
                                                                   ? engine::Size(200, 300)
                                                                   : engine::Size(300, 200));
    t->setDirection(dir);
    t->setVerticalFillOrder(order);
    t->setDelegate(&source_);
    t->setPosition(100, 100);
    scene_->addChild(t);
    // Comes last because the layout depends on the direction and the fill order set above.
    t->reloadData();
    return t;
  }

  EngineHarness engine_;
  engine::Scene* scene_ = nullptr;
  Source source_{20, {200, 100}};
};

TEST_F(TableViewTest, TopDownTableShowsTheFirstCellsAtTheTop) {
  engine::TableView* t = make(engine::ScrollDirection::Vertical);
  EXPECT_EQ(source_.asked, (std::vector<long>{0, 1, 2}));
  // Twenty cells of 100 make 2000. The view is 300 high, so showing the top end takes an offset of
  // 300 - 2000 = -1700, and cell 0 sits at 2000 - 100 = 1900.
  EXPECT_EQ(t->getContainer()->getContentSize(), engine::Size(200, 2000));
  EXPECT_EQ(t->getContentOffset(), Vec2(0, -1700));
  EXPECT_EQ(t->cellAtIndex(0)->getPosition(), Vec2(0, 1900));
  EXPECT_EQ(t->cellAtIndex(0)->getContentSize(), engine::Size(200, 100));
  // Cell 0's top edge is the view's top edge, in world space.
  EXPECT_EQ(t->cellAtIndex(0)->convertToWorldSpace({0, 100}), Vec2(100, 400));
}

TEST_F(TableViewTest, ScrollingReusesCellsThatLeftTheView) {
  engine::TableView* t = make(engine::ScrollDirection::Vertical);
  source_.asked.clear();
  t->setContentOffset({0, -1650});  // half a cell down: cells 0..3 overlap the view
  EXPECT_EQ(visibleIndices(t), (std::set<long>{0, 1, 2, 3}));
  EXPECT_EQ(source_.asked, std::vector<long>{3});
  source_.asked.clear();
  // The view now covers 1400 to 1700 of the content. Cell 2 starts at 1700 and only touches the
  // edge, so it has left. Cells 0 to 2 are free, and 4 and 5 are filled from them, hence two
  // reuses.
  t->setContentOffset({0, -1400});  // cells 3..5
  EXPECT_EQ(visibleIndices(t), (std::set<long>{3, 4, 5}));
  EXPECT_EQ(source_.asked, (std::vector<long>{4, 5}));
  EXPECT_EQ(source_.reused, 2);
  for (long i = 0; i <= 1700; i += 50) t->setContentOffset({0, -1700.0f + float(i)});
  EXPECT_EQ(visibleIndices(t), (std::set<long>{17, 18, 19}));
  // However far it scrolls, no more cells are made than fit in the view at once.
  EXPECT_LE(source_.made.size(), 4u);
  for (const auto& c : t->getVisibleCells()) EXPECT_EQ(c->getTag(), c->getIdx());
}

// Setting the offset stops hard at the ends, unlike a drag, which may pull past them and bounce
// back.
TEST_F(TableViewTest, OffsetIsClampedToTheList) {
  engine::TableView* t = make(engine::ScrollDirection::Vertical);
  t->setContentOffset({0, 500});
  EXPECT_EQ(t->getContentOffset(), Vec2(0, 0));
  t->setContentOffset({0, -5000});
  EXPECT_EQ(t->getContentOffset(), Vec2(0, -1700));
  EXPECT_EQ(t->minContainerOffset(), Vec2(0, -1700));
  EXPECT_EQ(t->maxContainerOffset(), Vec2(0, 0));
}

TEST_F(TableViewTest, HorizontalTableScrollsSideways) {
  Source pages(6, {300, 200});
  engine::TableView* t = engine::TableView::create(&pages, {300, 200});
  t->setDirection(engine::ScrollDirection::Horizontal);
  t->setDelegate(&pages);
  scene_->addChild(t);
  t->reloadData();
  // One cell fills the whole view, so only the first is asked for; its neighbour at x 300 just
  // touches the edge.
  EXPECT_EQ(pages.asked, std::vector<long>{0});
  EXPECT_EQ(t->getContentOffset(), Vec2(0, 0));
  // The view covers 450 to 750: the second half of cell 1 (300 to 600) and the first half of cell
  // 2 (600 to 900). The farthest offset is 300 - 6 * 300 = -1500.
  t->setContentOffset({-450, 0});
  EXPECT_EQ(visibleIndices(t), (std::set<long>{1, 2}));
  EXPECT_EQ(t->cellAtIndex(2)->getPosition(), Vec2(600, 0));
  EXPECT_EQ(t->minContainerOffset(), Vec2(-1500, 0));
}

// A paged table settles on a cell's start: one cell per drag of at least kPageDistance, however
// long the drag, and back to where it started after a shorter one.
TEST_F(TableViewTest, PagedTableTurnsOneCellPerDrag) {
  // Cells of 200 in a view 300 wide, so pages start at multiples of 200 and part of the next cell
  // shows beside the current one.
  engine::TableView* t = make(engine::ScrollDirection::Horizontal);
  t->setPagingEnabled(true);
  struct Step {
    float dx;
    long page;
  };
  // The steps build on each other. -250 is longer than a cell and still turns one page, -20 is too
  // short and falls back, and the last 100 finds no page before 0.
  const Step steps[] = {{-250, 1}, {-20, 1}, {-45, 2}, {60, 1}, {200, 0}, {100, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.dx);
    engine_.drag({250, 200}, {250 + s.dx, 200}, 0.2);
    // Gives the settling movement time to finish before the offset is compared.
    engine_.advance(0.5);
    EXPECT_EQ(t->currentPage(), s.page);
    EXPECT_EQ(t->getContentOffset(), Vec2(-200.0f * float(s.page), 0));
    EXPECT_FALSE(t->isBouncing());
  }
  // The last cell cannot come to the left edge of a view wider than it: the end of the list does.
  t->setContentOffset({-3600, 0});
  engine_.drag({250, 200}, {150, 200}, 0.2);
  engine_.advance(0.5);
  EXPECT_EQ(t->getContentOffset(), t->minContainerOffset());
}

// Cell 0 lies at the bottom of the content, so the start of the list shows at offset 0.
TEST_F(TableViewTest, BottomUpTableStartsAtTheBottom) {
  engine::TableView* t = make(engine::ScrollDirection::Vertical, engine::VerticalFillOrder::BottomUp);
  EXPECT_EQ(t->getContentOffset(), Vec2(0, 0));
  EXPECT_EQ(t->cellAtIndex(0)->getPosition(), Vec2(0, 0));
  EXPECT_EQ(visibleIndices(t), (std::set<long>{0, 1, 2}));
}

TEST_F(TableViewTest, DragScrollsAndTapTouchesACell) {
  engine::TableView* t = make(engine::ScrollDirection::Vertical);
  const int scrollsBefore = source_.scrolls;
  engine_.drag({200, 200}, {200, 350}, 0.5);  // up by 150
  // The whole finger path counts, including the part before the drag was recognised: -1700 + 150 =
  // -1550.
  EXPECT_EQ(t->getContentOffset(), Vec2(0, -1550));
  EXPECT_GT(source_.scrolls, scrollsBefore);
  EXPECT_TRUE(source_.touched.empty());  // a drag is not a tap
  // The view's top is y 400: cell 1 spans 350..450 after the scroll (cell 0 above the view).
  engine_.touch(Vec2(200, 390));
  EXPECT_EQ(source_.touched, std::vector<long>{1});
  // World y 150 is 150 - 100 + 1550 = 1600 in the content, the edge shared by cells 3 and 4. It
  // belongs to cell 3, which begins there.
  engine_.touch(Vec2(200, 150));
  EXPECT_EQ(source_.touched, (std::vector<long>{1, 3}));
  engine_.touch(Vec2(350, 150));  // outside the view
  EXPECT_EQ(source_.touched.size(), 2u);
}

TEST_F(TableViewTest, DragPastTheEndBouncesBack) {
  engine::TableView* t = make(engine::ScrollDirection::Vertical);
  engine_.press({200, 300});
  engine_.move({200, 290});  // past the threshold, starts the drag (10 down: 5 at half resistance)
  engine_.move({200, 250});  // 40 more past the top, at half
  // Past the end the content follows at half the finger's way: -1700 - 5 - 20 = -1725.
  EXPECT_EQ(t->getContentOffset(), Vec2(0, -1725));
  engine_.release({200, 250});
  EXPECT_TRUE(t->isBouncing());
  // After a few frames the table must be on its way, neither still at -1725 nor already at -1700,
  // so the return is a movement and not a jump.
  engine_.tick(3);
  EXPECT_GT(t->getContentOffset().y, -1725);
  EXPECT_LT(t->getContentOffset().y, -1700);
  engine_.advance(engine::TableView::kBounceDuration);
  EXPECT_EQ(t->getContentOffset(), Vec2(0, -1700));
  EXPECT_FALSE(t->isBouncing());
}

TEST_F(TableViewTest, SwallowsTouchesThatBeginInside) {
  make(engine::ScrollDirection::Vertical);
  int below = 0;
  auto* listener = engine::TouchListener::create();
  listener->onTouchBegan = [&](engine::Touch*) {
    ++below;
    return true;
  };
  engine::Director::instance().getTouchDispatcher().addListenerWithFixedPriority(listener, 1);
  // The table covers x 100 to 300 and y 100 to 400. It keeps this touch from the listener, while
  // the one at x 500 gets through.
  engine_.touch(Vec2(200, 200));
  EXPECT_EQ(below, 0);
  engine_.touch(Vec2(500, 200));
  EXPECT_EQ(below, 1);
}

TEST_F(TableViewTest, ReloadAsksAgainAndDropsCellsPastTheEnd) {
  engine::TableView* t = make(engine::ScrollDirection::Vertical);
  EXPECT_EQ(source_.countAsked, 1);
  source_.setCount(2);
  source_.asked.clear();
  t->reloadData();
  EXPECT_EQ(source_.countAsked, 2);
  EXPECT_EQ(source_.asked, (std::vector<long>{0, 1}));
  EXPECT_EQ(visibleIndices(t), (std::set<long>{0, 1}));
  // The reload takes the cells on show back for reuse, so two of the old three serve the new list
  // and none is made.
  EXPECT_EQ(source_.made.size(), 3u);  // the three first cells, refilled
  // A short top-down list sits at the top of the view.
  EXPECT_EQ(t->getContentOffset(), Vec2(0, 100));
  source_.setCount(0);
  t->reloadData();
  EXPECT_TRUE(t->getVisibleCells().empty());
}

TEST_F(TableViewTest, ClipsItsCellsToTheView) {
  engine::TableView* t = make(engine::ScrollDirection::Vertical);
  engine::Rect clip;
  ASSERT_TRUE(t->getClipRect(clip));
  // The rectangle is in the table's own coordinates: it starts at 0, 0 although the table stands
  // at (100, 100).
  EXPECT_EQ(clip, engine::Rect(0, 0, 200, 300));
  engine::NullRenderer r;
  engine::renderScene(scene_, r);
  EXPECT_EQ(r.clips, 1);
}

// Cells of a table holding a button each, like the pages of a book.
class ButtonCells : public Source {
 public:
  ButtonCells() : Source(6, {300, 200}) {}
  // Replaces the recording version, so asked, made and reused stay empty for this source.
  engine::TableViewCell* cellAtIndex(engine::TableView* table, long idx) override {
    engine::TableViewCell* cell = table->dequeueCell();
    if (!cell) {
      cell = engine::TableViewCell::create();
      engine::Button* b = engine::Button::create();
      b->setContentSize({100, 100});
      b->setPosition(150, 100);
      b->setTag(2);
      cell->addChild(b);
    }
    // The tag finds the button again in a recycled cell, so it is created only once for each cell.
    auto* b = static_cast<engine::Button*>(cell->getChildByTag(2));
    // Set on every fill, because a recycled button would otherwise go on reporting the index it
    // had before.
    b->addClickEventListener([this, idx](engine::Button*) { clicked.push_back(idx); });
    return cell;
  }
  std::vector<long> clicked;
};

TEST_F(TableViewTest, DragStartingOnAButtonScrollsWithoutAClick) {
  ButtonCells pages;
  engine::TableView* t = engine::TableView::create(&pages, {300, 200});
  t->setDirection(engine::ScrollDirection::Horizontal);
  t->setDelegate(&pages);
  scene_->addChild(t);
  t->reloadData();
  engine_.touch(Vec2(150, 100));
  EXPECT_EQ(pages.clicked, std::vector<long>{0});
  // The press lands on the button, but once the finger has moved far enough the table takes the
  // touch over and the button must not click. Paging is off, so the offset stays at -100.
  engine_.drag({150, 100}, {50, 100}, 0.3);
  EXPECT_EQ(t->getContentOffset(), Vec2(-100, 0));
  EXPECT_EQ(pages.clicked, std::vector<long>{0});
  // The button moved with the content: now at x 0..100.
  engine_.touch(Vec2(150, 100));
  // At x 150 there is now a gap: this button ends at 100 and that of the next cell starts at 300.
  EXPECT_EQ(pages.clicked, std::vector<long>{0});
  engine_.touch(Vec2(50, 100));
  EXPECT_EQ(pages.clicked, (std::vector<long>{0, 0}));
}

TEST(PanelTest, ClipsOnlyWhenAskedAndDrawsItsBackground) {
  EngineHarness engine;  // its frames drain the autorelease pool
  engine::Panel* panel = engine::Panel::create({50, 40}, false);
  engine::Rect clip;
  // Without clipping the call returns false and gives no rectangle to use.
  EXPECT_FALSE(panel->getClipRect(clip));
  panel->setClippingEnabled(true);
  ASSERT_TRUE(panel->getClipRect(clip));
  EXPECT_EQ(clip, engine::Rect(0, 0, 50, 40));
  engine::NullRenderer r;
  panel->draw(r, {});
  // A panel draws no rectangle until it has been given a background colour.
  EXPECT_EQ(r.rects, 0);
  panel->setBackgroundColor({0, 0, 0, 127});
  panel->draw(r, {});
  EXPECT_EQ(r.rects, 1);
  // The panel was never added to a scene, so this frame's drain of the pool is what frees it.
  engine.tick();
}

}  // namespace
