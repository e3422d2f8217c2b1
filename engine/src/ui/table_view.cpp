/*
 * Scrolls a list of cells from a data source, keeping just those in view attached to a container
 * node. reloadData asks for the sizes and builds starts_, the running sums from which positions,
 * limits and visibility are worked out; it has to run before cells appear and again when the data
 * changes. Offset changes go through setContentOffset, which moves the container and then updates
 * the cells. Cells that leave the view wait in free_ until dequeueCell hands them out again. A
 * drag moves the offset directly, and after release update eases it to its resting place.
 */
#include "engine/table_view.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"

namespace engine {

TableViewCell* TableViewCell::create() { return engine::create<TableViewCell>(); }

TableView* TableView::create(TableViewDataSource* dataSource, Size viewSize) {
  auto* t = new TableView();
  t->init(dataSource, viewSize);
  t->autorelease();
  return t;
}

bool TableView::init() {
  container_ = Node::create();
  addChild(container_.get());
  listener_ = TouchListener::create();
  listener_->setSwallowTouches(true);
  listener_->onTouchBegan = [this](Touch* t) { return touchBegan(t); };
  listener_->onTouchMoved = [this](Touch* t) { touchMoved(t); };
  listener_->onTouchEnded = [this](Touch* t) { touchEnded(t); };
  // A cancelled touch selects no cell and starts no bounce; the offset jumps straight back into
  // range.
  listener_->onTouchCancelled = [this](Touch*) {
    touching_ = dragging_ = false;
    setContentOffset(getContentOffset(), true);
  };
  return true;
}

bool TableView::init(TableViewDataSource* dataSource, Size viewSize) {
  TableView::init();
  dataSource_ = dataSource;
  setContentSize(viewSize);
  return true;
}

void TableView::onEnter() {
  Node::onEnter();
  Director::instance().getTouchDispatcher().addListenerWithSceneGraphPriority(listener_.get(), this);
  scheduleUpdate();
}

void TableView::onExit() {
  Director::instance().getTouchDispatcher().removeListener(listener_.get());
  unscheduleUpdate();
  touching_ = dragging_ = false;
  Node::onExit();
}

bool TableView::getClipRect(Rect& out) const {
  out = Rect({0, 0}, getContentSize());
  return true;
}

void TableView::onContentSizeChanged() {
  // starts_ is empty until the first reloadData. Cell sizes are not asked for again here; only the
  // container's cross size and the scroll limits follow the new view size.
  if (!starts_.empty()) {
    const float total = starts_.back();
    const Size view = getContentSize();
    container_->setContentSize(direction_ == ScrollDirection::Horizontal ? Size(total, view.height)
                                                                         : Size(view.width, total));
    setContentOffset(getContentOffset(), true);
  }
}

void TableView::reloadData() {
  for (auto& cell : used_) {
    container_->removeChild(cell.get(), false);
    cell->setIdx(-1);
    free_.push_back(cell);
  }
  used_.clear();
  // starts_ holds one entry more than there are cells, and the last is the total: sizes 50, 30, 20
  // give 0, 50, 80, 100.
  starts_.assign(1, 0.0f);
  sizes_.clear();
  const long count = dataSource_ ? std::max(0L, dataSource_->numberOfCells(this)) : 0;
  for (long i = 0; i < count; ++i) {
    const Size s = dataSource_->cellSizeForIndex(this, i);
    sizes_.push_back(s);
    starts_.push_back(starts_.back() + (direction_ == ScrollDirection::Horizontal ? s.width : s.height));
  }
  const float total = starts_.back();
  const Size view = getContentSize();
  container_->setContentSize(direction_ == ScrollDirection::Horizontal ? Size(total, view.height)
                                                                       : Size(view.width, total));
  // A running bounce aims at an offset worked out from the old sizes.
  bouncing_ = false;
  // The start of the list: the left edge, the bottom, or for top-down tables the top.
  const bool topDown = direction_ == ScrollDirection::Vertical && fillOrder_ == VerticalFillOrder::TopDown;
  // With a view of 300 and a total of 1000, a top-down table starts at y -700, which puts the
  // content's top edge at the view's. This call also fills the view with cells.
  setContentOffset(topDown ? Vec2(0, view.height - total) : Vec2(0, 0), true);
}

// Returns nullptr when no cell is free; the data source then has to create one.
TableViewCell* TableView::dequeueCell() {
  if (free_.empty()) return nullptr;
  RefPtr<TableViewCell> cell = free_.back();
  free_.pop_back();
  // The free list held the last reference; the frame's pool keeps the cell until the caller adds it.
  cell->retain();
  cell->autorelease();
  return cell.get();
}

TableViewCell* TableView::cellAtIndex(long idx) const {
  for (const auto& cell : used_)
    if (cell->getIdx() == idx) return cell.get();
  return nullptr;
}

Vec2 TableView::getContentOffset() const { return container_->getPosition(); }

// The furthest the content can scroll towards its end: view 300 and total 1000 give -700. Content
// shorter than the view gets the same value here as in maxContainerOffset, so it has no room to
// scroll.
Vec2 TableView::minContainerOffset() const {
  const float total = starts_.empty() ? 0 : starts_.back();
  const Size view = getContentSize();
  if (direction_ == ScrollDirection::Horizontal) return {std::min(0.0f, view.width - total), 0};
  if (total < view.height) return {0, fillOrder_ == VerticalFillOrder::TopDown ? view.height - total : 0};
  return {0, view.height - total};
}

Vec2 TableView::maxContainerOffset() const {
  const float total = starts_.empty() ? 0 : starts_.back();
  const Size view = getContentSize();
  if (direction_ == ScrollDirection::Vertical && fillOrder_ == VerticalFillOrder::TopDown && total < view.height)
    return {0, view.height - total};
  return {0, 0};
}

Vec2 TableView::clampOffset(Vec2 offset) const {
  const Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
  // std::clamp needs lo <= hi, which the two limit methods keep in each direction and fill order.
  return {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
}

void TableView::setContentOffset(Vec2 offset, bool clamp) {
  if (direction_ == ScrollDirection::Horizontal) offset.y = 0;
  else offset.x = 0;
  container_->setPosition(clamp ? clampOffset(offset) : offset);
  scrolled();
}

void TableView::scrolled() {
  updateCellsInView();
  if (delegate_) delegate_->scrollViewDidScroll(this);
}

Vec2 TableView::cellPosition(long idx) const {
  const float start = starts_[std::size_t(idx)];
  if (direction_ == ScrollDirection::Horizontal) return {start, 0};
  if (fillOrder_ == VerticalFillOrder::BottomUp) return {0, start};
  // Top-down cells are stacked from the container's top: with sizes 50, 30, 20 cell 0 sits at y 50
  // and cell 2 at y 0.
  return {0, starts_.back() - starts_[std::size_t(idx) + 1]};
}

void TableView::updateCellsInView() {
  if (starts_.size() < 2 || !dataSource_) return;
  const long count = long(starts_.size()) - 1;
  const Size view = getContentSize();
  const Vec2 off = getContentOffset();
  // The window of the view in list coordinates (distance from the start of cell 0).
  float lo, hi;
  if (direction_ == ScrollDirection::Horizontal) {
    lo = -off.x;
    hi = lo + view.width;
  } else if (fillOrder_ == VerticalFillOrder::BottomUp) {
    lo = -off.y;
    hi = lo + view.height;
  } else {
    // Top-down distances run against the y axis. With total 1000, view 300 and offset -700 the
    // window is 0 to 300, the first cells.
    hi = starts_.back() + off.y;
    lo = hi - view.height;
  }
  auto visible = [&](long i) { return i < count && starts_[i] < hi && starts_[i + 1] > lo; };

  // Cells out of view are freed first, so the data source can reuse them for the cells added
  // below.
  for (auto it = used_.begin(); it != used_.end();) {
    if (visible((*it)->getIdx())) {
      ++it;
      continue;
    }
    container_->removeChild(it->get(), false);
    (*it)->setIdx(-1);
    free_.push_back(*it);
    it = used_.erase(it);
  }
  for (long i = 0; i < count; ++i) {
    if (!visible(i) || cellAtIndex(i)) continue;
    RefPtr<TableViewCell> cell = dataSource_->cellAtIndex(this, i);
    if (!cell) continue;
    // The data source may return a cell that is still on the free list; left there, it could be
    // handed out a second time while in use.
    free_.erase(std::remove(free_.begin(), free_.end(), cell), free_.end());
    cell->setIdx(i);
    cell->setPosition(cellPosition(i));
    cell->setContentSize(sizes_[std::size_t(i)]);
    if (cell->getParent() != container_.get()) {
      if (cell->getParent()) cell->removeFromParentAndCleanup(false);
      container_->addChild(cell.get());
    }
    used_.push_back(cell);
  }
  // Cells that scroll in at the start were appended at the end, so index order is restored here.
  std::sort(used_.begin(), used_.end(), [](const auto& a, const auto& b) { return a->getIdx() < b->getIdx(); });
}

bool TableView::touchBegan(Touch* touch) {
  if (!isRunning()) return false;
  for (const Node* n = this; n; n = n->getParent())
    if (!n->isVisible()) return false;
  if (!Rect({0, 0}, getContentSize()).containsPoint(convertToNodeSpace(touch->getLocation()))) return false;
  touching_ = true;
  dragging_ = false;
  // A new touch stops a running bounce where it is.
  bouncing_ = false;
  dragStartOffsetX_ = getContentOffset().x;
  return true;
}

void TableView::touchMoved(Touch* touch) {
  if (!touching_) return;
  if (!dragging_) {
    // Shorter moves are ignored, so a slightly shaky tap still counts as a touch on a cell.
    if (std::abs(axis(touch->getLocation() - touch->getStartLocation())) < kDragThreshold) return;
    dragging_ = true;
  }
  const float from = axis(getContentOffset());
  float to = from + axis(touch->getDelta());
  const float lo = axis(minContainerOffset()), hi = axis(maxContainerOffset());
  if (!bounceable_) {
    to = std::clamp(to, lo, hi);
  } else {
    // The part of the move beyond either end counts half.
    if (to < lo) to = std::min(from, lo) - (std::min(from, lo) - to) * 0.5f;
    // With hi 0, a move of 20 from 0 lands on 10, and another 20 from there lands on 20. max(from,
    // hi) keeps the earlier overshoot from being halved again.
    if (to > hi) to = std::max(from, hi) + (to - std::max(from, hi)) * 0.5f;
  }
  setContentOffset(direction_ == ScrollDirection::Horizontal ? Vec2(to, 0) : Vec2(0, to), false);
}

void TableView::touchEnded(Touch* touch) {
  if (!touching_) return;
  touching_ = false;
  if (dragging_) {
    dragging_ = false;
    const Vec2 off = getContentOffset();
    const Vec2 target = settleTarget(touch);
    // Already at rest, so no bounce is needed. In either case a drag returns without touching a
    // cell.
    if (!(target == off)) {
      bouncing_ = true;
      bounceElapsed_ = 0;
      bounceFrom_ = off;
      bounceTo_ = target;
    }
    return;
  }
  // Container space, because cellPosition is given in it too.
  const Vec2 local = container_->convertToNodeSpace(touch->getLocation());
  RefPtr<TableView> keep(this);  // the delegate may remove the table
  for (const auto& cell : used_) {
    if (Rect(cellPosition(cell->getIdx()), sizes_[std::size_t(cell->getIdx())]).containsPoint(local)) {
      RefPtr<TableViewCell> touched = cell;
      if (delegate_) delegate_->cellTouched(this, touched.get());
      // Must leave the loop at once: the delegate may have reloaded the table and changed used_.
      return;
    }
  }
}

// starts_[i] + offsetX is the distance of cell i from the view's left edge. With starts 0, 300,
// 600 and offset -280 these are -280, 20 and 320, so the result is 1. On a tie the lower index
// stays.
long TableView::nearestCellStart(float offsetX) const {
  const long count = long(starts_.size()) - 1;
  long best = 0;
  for (long i = 1; i < count; ++i)
    if (std::abs(starts_[std::size_t(i)] + offsetX) < std::abs(starts_[std::size_t(best)] + offsetX)) best = i;
  return best;
}

long TableView::currentPage() const { return starts_.size() < 2 ? 0 : nearestCellStart(getContentOffset().x); }

// Where a drag lets the content come to rest: in range, and on a paged table at a cell's start.
Vec2 TableView::settleTarget(Touch* touch) const {
  const Vec2 off = getContentOffset();
  if (!paging_ || direction_ != ScrollDirection::Horizontal || starts_.size() < 2) return clampOffset(off);
  const long count = long(starts_.size()) - 1;
  const float moved = touch->getLocation().x - touch->getStartLocation().x;
  // Counts from the page where the drag began, not from the current offset, so one drag turns at
  // most one page. From page 1, a move of kPageDistance to the left leads to page 2.
  long page = nearestCellStart(dragStartOffsetX_);
  if (moved <= -kPageDistance) ++page;
  if (moved >= kPageDistance) --page;
  page = std::clamp(page, 0L, count - 1);
  // Clamped because the last cells may start too close to the end to reach the view's left edge.
  return clampOffset(Vec2(-starts_[std::size_t(page)], 0));
}

void TableView::update(float dt) {
  if (!bouncing_) return;
  bounceElapsed_ += dt;
  const float t = std::min(1.0f, bounceElapsed_ / kBounceDuration);
  // Fast at first, then slowing down: t 0.5 gives 0.75, and t 1 gives exactly 1, so the bounce
  // ends on bounceTo_.
  const float eased = 1 - (1 - t) * (1 - t);
  // Not clamped, since a bounce often starts out of range.
  setContentOffset(bounceFrom_ + (bounceTo_ - bounceFrom_) * eased, false);
  if (t >= 1) bouncing_ = false;
}

}  // namespace engine
