// TableView: a scrolling list of cells along one axis, made on demand by a data source.
//
// The view is a clipping node of its content size (the view size) holding a container node whose
// position is the scroll offset. Only the cells that overlap the view are in the container; a cell
// that scrolls out goes to a free list, and the data source takes it back with dequeueCell() when it
// is asked for a cell at a new index. reloadData() asks again for the number of cells and their
// sizes and rebuilds the visible cells.
//
// Dragging scrolls along the axis; past either end the content follows the finger at half the
// distance and springs back when released (a bounce driven by the frame's dt). A touch that ends
// without having dragged reports the cell under it to the delegate. A horizontal table with paging
// on settles, when a drag ends, with a cell's start at the view's left edge: the next or previous
// cell when the finger moved at least kPageDistance that way, else the cell it started on. The view listens with
// scene-graph priority and swallows the touches that begin inside it. Callbacks run on the main
// thread.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/node.h"
#include "engine/touch.h"

namespace engine {

class TableView;

class TableViewCell : public Node {
 public:
  static TableViewCell* create();
  bool init() override { return true; }
  // The index the cell shows now; -1 while it is in the free list.
  long getIdx() const { return idx_; }
  void setIdx(long idx) { idx_ = idx; }

 private:
  long idx_ = -1;
};

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  // Asked for every index at each reloadData(); the table gives the cell this content size.
  virtual Size cellSizeForIndex(TableView* table, long idx) = 0;
  // A cell for idx: a dequeued one refilled, or a new one. The table takes a reference.
  virtual TableViewCell* cellAtIndex(TableView* table, long idx) = 0;
  virtual long numberOfCells(TableView* table) = 0;
};

class TableViewDelegate {
 public:
  virtual ~TableViewDelegate() = default;
  virtual void cellTouched(TableView* table, TableViewCell* cell) {}
  virtual void scrollViewDidScroll(TableView* table) {}
  virtual void scrollViewDidZoom(TableView* table) {}
};

enum class ScrollDirection { Horizontal, Vertical };
// For vertical tables: where cell 0 sits.
enum class VerticalFillOrder { TopDown, BottomUp };

class TableView : public Node {
 public:
  // Neither the data source nor the delegate is owned; either may be null until reloadData().
  static TableView* create(TableViewDataSource* dataSource, Size viewSize);
  bool init() override;
  bool init(TableViewDataSource* dataSource, Size viewSize);

  void setDataSource(TableViewDataSource* source) { dataSource_ = source; }
  TableViewDataSource* getDataSource() const { return dataSource_; }
  void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
  TableViewDelegate* getDelegate() const { return delegate_; }
  void setDirection(ScrollDirection direction) { direction_ = direction; }
  ScrollDirection getDirection() const { return direction_; }
  void setVerticalFillOrder(VerticalFillOrder order) { fillOrder_ = order; }
  VerticalFillOrder getVerticalFillOrder() const { return fillOrder_; }
  void setViewSize(Size size) { setContentSize(size); }
  Size getViewSize() const { return getContentSize(); }

  // Asks the data source again and places the first cells at the start of the list.
  void reloadData();
  // A cell from the free list (its index is -1), or nullptr when there is none.
  TableViewCell* dequeueCell();
  // The visible cell showing idx, or nullptr.
  TableViewCell* cellAtIndex(long idx) const;
  const std::vector<RefPtr<TableViewCell>>& getVisibleCells() const { return used_; }

  Node* getContainer() const { return container_.get(); }
  // The container's position; clamped to the scrollable range when `clamp` is set.
  void setContentOffset(Vec2 offset, bool clamp = true);
  Vec2 getContentOffset() const;
  Vec2 minContainerOffset() const;
  Vec2 maxContainerOffset() const;
  bool isDragging() const { return dragging_; }
  bool isBouncing() const { return bouncing_; }
  void setBounceable(bool on) { bounceable_ = on; }
  // Horizontal tables only; vertical ones ignore it.
  void setPagingEnabled(bool on) { paging_ = on; }
  bool isPagingEnabled() const { return paging_; }
  // The cell whose start is nearest the view's left edge (paged tables), 0 when there is none.
  long currentPage() const;
  void setTouchEnabled(bool on) { listener_->setEnabled(on); }

  bool getClipRect(Rect& out) const override;
  void onEnter() override;
  void onExit() override;
  void update(float dt) override;

  // Distance in points a touch moves before it counts as a drag instead of a tap.
  static constexpr float kDragThreshold = 8;
  // Seconds the content takes to spring back into range.
  static constexpr float kBounceDuration = 0.2f;
  // Distance in points a drag must cover to turn a paged table to the next or previous cell.
  static constexpr float kPageDistance = 40;

 protected:
  void onContentSizeChanged() override;

 private:
  bool touchBegan(Touch* touch);
  void touchMoved(Touch* touch);
  void touchEnded(Touch* touch);
  void scrolled();
  void updateCellsInView();
  long indexAtOffset(float along) const;
  long nearestCellStart(float offsetX) const;
  Vec2 settleTarget(Touch* touch) const;
  Vec2 cellPosition(long idx) const;
  Vec2 clampOffset(Vec2 offset) const;
  float axis(Vec2 v) const { return direction_ == ScrollDirection::Horizontal ? v.x : v.y; }

  TableViewDataSource* dataSource_ = nullptr;
  TableViewDelegate* delegate_ = nullptr;
  ScrollDirection direction_ = ScrollDirection::Vertical;
  VerticalFillOrder fillOrder_ = VerticalFillOrder::BottomUp;
  RefPtr<Node> container_;
  RefPtr<TouchListener> listener_;
  std::vector<float> starts_;  // start of each cell along the axis from the list's start, plus the total
  std::vector<Size> sizes_;
  std::vector<RefPtr<TableViewCell>> used_;
  std::vector<RefPtr<TableViewCell>> free_;
  bool dragging_ = false, touching_ = false, bounceable_ = true, bouncing_ = false, paging_ = false;
  float dragStartOffsetX_ = 0;
  Vec2 bounceFrom_, bounceTo_;
  float bounceElapsed_ = 0;
};

}  // namespace engine
