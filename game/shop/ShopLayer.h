// The furniture shop: the pieces of one furniture type at a time (floor, wall, chest, wall
// attachment, table) that the player does not own yet, each with its picture, name, price and a
// buy button; five tabs switch the type. A bought piece is paid from the coins, added to the
// game state's owned furniture (GameData::addFurniture, where the house's furniture panel finds
// it) and leaves the list; after the tutorial the coins and the piece are saved together at once.
// A purchase locks the buy buttons for a moment (PurchaseLock), so the next row sliding under the
// finger is not bought by the second tap of a double tap, and a notice tells the player where the
// piece waits: in the house, where a long press on a piece changes it. A tap on the notice puts it
// away.
//
// Modal: a half-transparent black layer covers the screen and a swallowing listener claims every
// touch while the shop is open. "Button_Close" tells the delegate (when one is set) and removes
// the shop. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "engine/table_view.h"
#include "engine/touch.h"
#include "panels/PurchaseLock.h"
#include "widgets/NoticePlate.h"

class ShopLayerDelegate {
 public:
  virtual ~ShopLayerDelegate() = default;
  // The player closed the shop; it removes itself right after.
  virtual void shopLayerClose() {}
};

class ShopLayer : public engine::ModalLayer, public engine::TableViewDataSource, public engine::TableViewDelegate {
 public:
  // One offer of the furniture list.
  struct Funiture {
    std::int32_t id = 0;
    std::string name;
    std::int32_t price = 0;
    bool operator<(const Funiture& o) const { return id != o.id ? id < o.id : name < o.name; }
  };

  // Furniture types 1 floor ... 5 table.
  static constexpr int kTypes = 5;
  // Tag of the list in "Sprite_Win" and of the row inside a table cell.
  static constexpr int kTableTag = 555;
  static constexpr int kRowTag = 2;
  // Height of "Sprite_Win" that the list leaves for the tabs, and the list's place in it.
  static constexpr float kTableHeightOff = 140;
  static constexpr float kTableY = 20;
  // How long the notice of a purchase stays, and its name in "Sprite_Win".
  static constexpr float kNoticeSeconds = NoticePlate::kSeconds;
  static constexpr const char* kNoticeName = NoticePlate::kName;

  static ShopLayer* create();
  bool init() override;
  void onEnter() override;
  void update(float dt) override;

  // Table data source: one row per offer of the selected type.
  engine::Size cellSizeForIndex(engine::TableView* table, long idx) override;
  engine::TableViewCell* cellAtIndex(engine::TableView* table, long idx) override;
  long numberOfCells(engine::TableView* table) override;
  // Table delegate: rows react through their buy buttons only.
  void cellTouched(engine::TableView*, engine::TableViewCell*) override {}
  void scrollViewDidScroll(engine::TableView*) override {}
  void scrollViewDidZoom(engine::TableView*) override {}

  virtual int getFurnitureType() const { return furnitureType; }
  virtual void setFurnitureType(int type) { furnitureType = type; }
  // The delegate is not owned.
  virtual ShopLayerDelegate* getDelegate() const { return delegate; }
  virtual void setDelegate(ShopLayerDelegate* d) { delegate = d; }

  // The pieces of `type` in the furniture list that the player does not own, sorted.
  std::vector<Funiture> getFurnitureList(int type) const;
  // Fills a row ("shop/ObjNode.csb") with offer `index` of the selected type; the int between
  // them is not read.
  void setDataObj(engine::Node* row, int, int index);
  // The buy button of a row: buys piece `id` for `price` when the row lies in the list's view and
  // the coins suffice.
  void buyFurniture(int id, int price, engine::Node* row);
  // True when the middle of `row` lies inside the list's visible height.
  bool isRowInView(engine::Node* row) const;
  // The notice's text for a bought piece, in the guide's voice.
  static std::string boughtNotice(const std::string& pieceName);

  // For screens and tests.
  engine::Node* getRootNode() const { return rootNode.get(); }
  engine::TableView* getTableView() const { return tableView.get(); }
  const std::vector<Funiture>& offersOf(int type) const { return offers[std::size_t(type - 1)]; }
  int getCellHeight() const { return cellHeight; }

 private:
  void fillOffers();
  bool isOwned(int id) const;
  void wireButtons();
  void onCloseButton();
  void onFurnitureTab();
  void onTypeTab(int type);
  void createTable();
  void drawTabs();
  void showCoins();
  void showBoughtNotice(const std::string& pieceName);
  engine::Node* window() const;

  int furnitureType = 1;
  ShopLayerDelegate* delegate = nullptr;
  engine::RefPtr<engine::Node> rootNode;
  engine::RefPtr<engine::TableView> tableView;
  int cellHeight = 120;
  std::array<std::vector<Funiture>, kTypes> offers;
  PurchaseLock purchaseLock;
};
