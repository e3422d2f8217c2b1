// The collection book: every unit kind the game knows, nine to a page on six pages that scroll
// sideways, with the completion rate at the top. A discovered kind shows its number, name, how
// often it was harvested, its price, the seed that grows it and its picture, which opens the unit
// detail panel over the book; an undiscovered one shows question marks and a blank picture.
//
// Modal: a half-transparent black layer covers the screen and a swallowing listener claims every
// touch while the book is open. "Button_Close" tells the delegate (when one is set) and removes
// the book. The book reads GameData::book and never changes it. Main thread only.
#pragma once

#include <vector>

#include "data/ContentCounts.h"
#include "engine/scene.h"
#include "engine/table_view.h"
#include "engine/touch.h"

class BookLayerDelegate {
 public:
  virtual ~BookLayerDelegate() = default;
  // The player closed the book; it removes itself right after.
  virtual void bookLayerClose() {}
};

class BookLayer : public engine::ModalLayer, public engine::TableViewDataSource, public engine::TableViewDelegate {
 public:
  // Entries in the book (every unit kind and the withered kind), slots per page, pages.
  static constexpr int kTotal = content::kBookEntries;
  static constexpr int kSlotsPerPage = content::kBookSlotsPerPage;
  static constexpr int kPages = content::kBookPages;
  // Tag of the page inside a table cell.
  static constexpr int kPageTag = 2;

  static BookLayer* create();
  bool init() override;
  void onEnter() override;

  // Table data source: one cell per page, as wide as the screen and as tall as the wall.
  engine::Size cellSizeForIndex(engine::TableView* table, long idx) override;
  engine::TableViewCell* cellAtIndex(engine::TableView* table, long idx) override;
  long numberOfCells(engine::TableView* table) override;
  // Table delegate: the pages react through their own buttons only.
  void cellTouched(engine::TableView*, engine::TableViewCell*) override {}
  void scrollViewDidScroll(engine::TableView*) override {}
  void scrollViewDidZoom(engine::TableView*) override {}

  // The delegate is not owned.
  virtual BookLayerDelegate* getDelegate() const { return delegate; }
  virtual void setDelegate(BookLayerDelegate* d) { delegate = d; }

  // Fills the nine slots of a page ("book/UnitNode.csb") for page index `pageIndex` (0 ... 5).
  void setData(engine::Node* page, int pageIndex);
  // The seed kinds that can grow a unit kind, ascending.
  std::vector<int> getSeedIdByUnitId(int unitKind) const;
  // The unit kind slot s (1 ... kPages * kSlotsPerPage) shows: s itself up to the last unit kind,
  // the withered kind in the last slot, 0 for the hidden slots between them.
  static int unitKindOfSlot(int slot);

  // For screens and tests.
  engine::Node* getRootNode() const { return rootNode.get(); }
  engine::TableView* getTableView() const { return tableView.get(); }
  int getCompletionPercent() const { return completionPercent; }
  int getDiscoveredCount() const { return discoveredCount; }

 private:
  void wireCloseButton();
  void showCompletion();
  void buildTable();
  void fillSlot(engine::Node* slot, int unitKind);
  void fillUndiscoveredSlot(engine::Node* slot);
  void fillDiscoveredSlot(engine::Node* slot, int unitKind, int harvested);
  void openDetail(int unitKind);
  void onCloseButton();
  engine::Node* wall() const;

  BookLayerDelegate* delegate = nullptr;
  engine::RefPtr<engine::Node> rootNode;
  int completionPercent = 0;
  int total = kTotal;
  int slotsPerPage = kSlotsPerPage;
  int pages = kPages;
  int discoveredCount = 0;
  engine::RefPtr<engine::TableView> tableView;
};
