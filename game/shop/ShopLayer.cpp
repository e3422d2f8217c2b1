#include "shop/ShopLayer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "app/Loading.h"
#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/layout.h"
#include "engine/plist.h"
#include "engine/sprite.h"
#include "panels/PanelFit.h"
#include "panels/PanelNodes.h"
#include "resources/ResourcesManager.h"

using PanelNodes::layoutPath;

namespace {
// The type tabs in type order, with the word of their pictures.
struct Tab {
  const char* button;
  const char* picture;
};
constexpr Tab kTabs[ShopLayer::kTypes] = {{"Button_Floor", "floor"},
                                          {"Button_Wall", "wall"},
                                          {"Button_Chest", "box"},
                                          {"Button_Attachment", "goods"},
                                          {"Button_Table", "table"}};

// The furniture tab reaches above the window by half its height.
constexpr float kHeaderAbove = 40;
}  // namespace

ShopLayer* ShopLayer::create() { return engine::create<ShopLayer>(); }

// --- the offers -------------------------------------------------------------------------------

std::vector<ShopLayer::Funiture> ShopLayer::getFurnitureList(int type) const {
  std::vector<Funiture> list;
  std::vector<std::int32_t> owned;
  const auto& furniture = GameData::getInstance()->furniture;
  if (const auto it = furniture.find(type); it != furniture.end()) owned = it->second;
  const engine::PlistResult table =
      engine::readPlistFile(ResourcesManager::sharedManager()->getDataFilePath() + "/furniture.plist");
  if (!table.ok()) return list;
  for (const auto& [key, entry] : table.root.asDict()) {
    std::int32_t id = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
    if (error != std::errc() || end != key.data() + key.size()) continue;
    if (entry["type"].asInt() != type || std::find(owned.begin(), owned.end(), id) != owned.end()) continue;
    list.push_back({id, entry["name"].asString(), std::int32_t(entry["price"].asInt())});
  }
  std::sort(list.begin(), list.end());
  return list;
}

void ShopLayer::fillOffers() {
  for (int type = 1; type <= kTypes; ++type) offers[std::size_t(type - 1)] = getFurnitureList(type);
}

// --- building ---------------------------------------------------------------------------------

bool ShopLayer::init() {
  if (!engine::Layer::init()) return false;
  fillOffers();
  Loading::show();
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  addChild(engine::ColorLayer::create({0, 0, 0, 127}, visible.width, visible.height));
  rootNode = engine::LayoutReader::createNode(layoutPath("/shop/ShopNode.csb"));
  if (!rootNode) {
    Loading::dismiss();
    return false;  // logged by the reader; a modal panel without its window could never close
  }
  rootNode->setPosition(visible.width * 0.5f, visible.height * 0.5f);
  if (engine::Node* win = window()) PanelFit::fitHeight(rootNode.get(), win->getContentSize().height + 2 * kHeaderAbove);
  addChild(rootNode.get());
  wireButtons();
  return true;
}

engine::Node* ShopLayer::window() const { return rootNode ? rootNode->getChildByName("Sprite_Win") : nullptr; }

void ShopLayer::wireButtons() {
  if (engine::Button* close = PanelNodes::button(rootNode.get(), "Sprite_Win/Button_Close"))
    close->addClickEventListener([this](engine::Button*) { onCloseButton(); });
  if (engine::Button* tab = PanelNodes::button(rootNode.get(), "Sprite_Win/Button_Buy_Furniture"))
    tab->addClickEventListener([this](engine::Button*) { onFurnitureTab(); });
  for (int type = 1; type <= kTypes; ++type)
    if (engine::Button* tab = PanelNodes::button(rootNode.get(), kTabs[type - 1].button))
      tab->addClickEventListener([this, type](engine::Button*) { onTypeTab(type); });
}

// --- entering, per frame, leaving -------------------------------------------------------------

void ShopLayer::onEnter() {
  engine::ModalLayer::onEnter();
  Loading::dismiss();
  createTable();
  scheduleUpdate();
}

// The list fills the window below the tabs, its first offer at the top.
void ShopLayer::createTable() {
  engine::Node* win = window();
  if (!win) return;
  const engine::Size size = win->getContentSize();
  tableView = engine::TableView::create(this, {size.width, size.height - kTableHeightOff});
  tableView->setDelegate(this);
  tableView->setDirection(engine::ScrollDirection::Vertical);
  tableView->setVerticalFillOrder(engine::VerticalFillOrder::TopDown);
  tableView->setPosition(0, kTableY);
  tableView->setTag(kTableTag);
  win->addChild(tableView.get());
  tableView->reloadData();
}

void ShopLayer::update(float dt) {
  purchaseLock.update(dt);
  drawTabs();
  showCoins();
}

// The coins the player has, beside the header: the field's own display lies under the window on
// short screens.
void ShopLayer::showCoins() {
  char coins[32];
  std::snprintf(coins, sizeof coins, "%d", GameData::getInstance()->getCoin());
  PanelNodes::setText(rootNode.get(), "Sprite_Win/Text_Have", coins);
}

void ShopLayer::drawTabs() {
  for (int type = 1; type <= kTypes; ++type) {
    engine::Button* tab = PanelNodes::button(rootNode.get(), kTabs[type - 1].button);
    if (!tab) continue;
    char tail[64];
    std::snprintf(tail, sizeof tail, "/shop/shoptab_%s_%s.png", kTabs[type - 1].picture, type == furnitureType ? "on" : "off");
    tab->loadTextureNormal(layoutPath(tail));
    tab->setVisible(true);
  }
  if (engine::Button* tab = PanelNodes::button(rootNode.get(), "Sprite_Win/Button_Buy_Furniture"))
    tab->loadTextureNormal(layoutPath("/shop/furniture_tab_on.png"));
}

// --- the list ---------------------------------------------------------------------------------

engine::Size ShopLayer::cellSizeForIndex(engine::TableView*, long) {
  engine::Node* win = window();
  return {win ? win->getContentSize().width : 0, float(cellHeight)};
}

long ShopLayer::numberOfCells(engine::TableView*) {
  if (furnitureType < 1 || furnitureType > kTypes) return 0;
  return long(offersOf(furnitureType).size());
}

// Rows are made anew each time, so each shows the current coins; rows that left the list are
// dropped instead of piling up in the table's free list.
engine::TableViewCell* ShopLayer::cellAtIndex(engine::TableView* table, long idx) {
  while (table->dequeueCell()) {
  }
  engine::TableViewCell* cell = engine::TableViewCell::create();
  engine::Node* row = engine::LayoutReader::createNode(layoutPath("/shop/ObjNode.csb"));
  if (!row) return cell;
  row->setPosition(window()->getContentSize().width * 0.5f, cellHeight / 2.0f);
  cell->addChild(row, 0, kRowTag);
  setDataObj(row, int(idx) + 1, int(idx));
  return cell;
}

void ShopLayer::setDataObj(engine::Node* row, int, int index) {
  const std::vector<Funiture>& list = offersOf(furnitureType);
  if (index < 0 || std::size_t(index) >= list.size()) return;
  const Funiture offer = list[std::size_t(index)];
  PanelNodes::showPicture(PanelNodes::sprite(row, "Sprite_Icon"), layoutPath("/room_obj/s/%02d.png", offer.id));
  PanelNodes::setText(row, "Sprite_Win/Text_Coin", offer.name);
  char price[32];
  std::snprintf(price, sizeof price, "%d", offer.price);
  PanelNodes::setText(row, "Sprite_Win/Text_Price", price);
  if (engine::Button* buy = PanelNodes::button(row, "Sprite_Win/Button_Buy")) {
    PanelNodes::showBuyButton(buy, GameData::getInstance()->getCoin() >= offer.price);
    engine::Node* rowNode = row;
    buy->addClickEventListener([this, offer, rowNode](engine::Button*) { buyFurniture(offer.id, offer.price, rowNode); });
  }
}

// --- buying -----------------------------------------------------------------------------------

// The row's place in the list: its cell's position in the scrolling container plus the
// container's offset, measured against the list's own height, whatever the layout makes it.
bool ShopLayer::isRowInView(engine::Node* row) const {
  if (!tableView || !row || !row->getParent()) return false;
  const float y = row->getParent()->getPositionY() + tableView->getContainer()->getPositionY();
  const float middle = y + cellHeight / 2.0f;
  return middle >= 0 && middle <= tableView->getViewSize().height;
}

// A row drawn before its piece was owned never charges for it again.
bool ShopLayer::isOwned(int id) const {
  const auto& furniture = GameData::getInstance()->furniture;
  const auto it = furniture.find(furnitureType);
  return it != furniture.end() && std::find(it->second.begin(), it->second.end(), id) != it->second.end();
}

void ShopLayer::buyFurniture(int id, int price, engine::Node* row) {
  // Right after a purchase the list has changed under the finger: the tap was meant for the row
  // that was there, so it buys nothing and says nothing.
  if (purchaseLock.isLocked() || !isRowInView(row)) return;
  GameData* data = GameData::getInstance();
  AudioManager* audio = AudioManager::getInstance();
  if (data->getCoin() < price || isOwned(id)) {
    audio->playSe(AudioManager::SE_02);
    return;
  }
  audio->playSe(AudioManager::SE_07);
  data->addCoin(-price);
  data->addFurniture(furnitureType, id);
  // The payment and the piece reach the file together, or a restart could keep one without the
  // other; no screen saves before the tutorial is complete.
  if (data->getTutoStep() > 14) data->save_furniture_db();
  purchaseLock.start();
  std::string name;
  for (const Funiture& offer : offersOf(furnitureType))
    if (offer.id == id) name = offer.name;
  fillOffers();
  if (tableView) tableView->reloadData();
  showBoughtNotice(name);
}

std::string ShopLayer::boughtNotice(const std::string& pieceName) {
  return "「" + pieceName + "」を買ったニャ！\nおうちで家具を長押しすると\nもようがえで置けるニャ";
}

// A plate over the bottom of the list, in front of the rows, that goes by itself; a newer purchase
// replaces it. A tap on it only puts it away: the rows it covers are not bought through it.
void ShopLayer::showBoughtNotice(const std::string& pieceName) {
  engine::Node* win = window();
  if (!win) return;
  showNoticePlate(win, boughtNotice(pieceName),
                  {win->getContentSize().width * 0.5f, kTableY + NoticePlate::kSize.height * 0.5f + 10});
}

// --- tabs and closing -------------------------------------------------------------------------

void ShopLayer::onTypeTab(int type) {
  furnitureType = type;
  if (tableView) tableView->reloadData();
}

void ShopLayer::onFurnitureTab() {
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  engine::Node* win = window();
  if (!win) return;
  win->removeChildByTag(kTableTag);
  tableView.reset();
  createTable();
}

void ShopLayer::onCloseButton() {
  AudioManager::getInstance()->playSe(AudioManager::SE_02);
  engine::RefPtr<ShopLayer> self(this);  // alive through the report, which may remove the opener
  if (delegate) delegate->shopLayerClose();
  removeFromParentAndCleanup(true);
}
