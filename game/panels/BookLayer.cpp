/*
 * Shows the book of harvested unit kinds as a modal panel with a horizontally paged table, reading
 * the harvest counts in GameData and never changing them. init loads the window and the completion
 * figures, and the table is built when the panel enters the scene. From then on the table asks for
 * cells, and each page is filled slot by slot, as discovered or undiscovered. Pages are recycled,
 * so a fill has to set again whatever an earlier one may have left. Touching a discovered picture
 * opens the detail panel on top.
 */
#include "panels/BookLayer.h"

#include <cstdio>
#include <string>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/layout.h"
#include "engine/sprite.h"
#include "panels/PanelFit.h"
#include "panels/PanelNodes.h"
#include "panels/SeedLookup.h"
#include "panels/UnitDetailLayer.h"
#include "units/TumbitUnit.h"

using PanelNodes::layoutPath;

namespace {
// The pattern must take exactly one int. The buffer holds 63 bytes and the terminator; snprintf
// cuts off anything longer, and Japanese characters take three bytes each in UTF-8.
std::string formatted(const char* pattern, int a) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, a);
  return text;
}
}  // namespace

BookLayer* BookLayer::create() { return engine::create<BookLayer>(); }

// --- building ---------------------------------------------------------------------------------

bool BookLayer::init() {
  if (!engine::Layer::init()) return false;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  addChild(engine::ColorLayer::create({0, 0, 0, 127}, visible.width, visible.height));
  rootNode = engine::LayoutReader::createNode(layoutPath("/book/BookNode.csb"));
  if (!rootNode) return false;  // logged by the reader; a modal panel without its window could never close
  rootNode->setPosition(visible.width * 0.5f, visible.height * 0.5f);
  if (engine::Node* bg = rootNode->getChildByName("Sprite_Bg")) PanelFit::fitHeight(rootNode.get(), bg->getContentSize().height);
  addChild(rootNode.get());
  wireCloseButton();
  showCompletion();
  return true;
}

void BookLayer::wireCloseButton() {
  if (engine::Button* close = PanelNodes::button(rootNode.get(), "Sprite_Bg/Button_Close"))
    close->addClickEventListener([this](engine::Button*) { onCloseButton(); });
}

// The rate counts the kinds harvested at least once, truncated to a whole percent.
void BookLayer::showCompletion() {
  // Counted from zero on each call, so a repeated call does not add to the old figure.
  discoveredCount = 0;
  for (const auto& [kind, count] : GameData::getInstance()->book)
    if (count > 0) ++discoveredCount;
  // Divided as doubles, since an integer division would give 0 for any incomplete book. If total
  // were 30, 7 kinds would give 23.3 and show 23; 100 appears only once the count reaches total.
  completionPercent = int(double(discoveredCount) / double(total) * 100.0);
  PanelNodes::setText(rootNode.get(), "Sprite_Bg/Sprite_Comp/Text_Comp_Per", formatted("コンプ率%d%%", completionPercent));
  char num[32];
  std::snprintf(num, sizeof num, "%d/%d", discoveredCount, total);
  PanelNodes::setText(rootNode.get(), "Sprite_Bg/Sprite_Comp/Text_Comp_Num", num);
}

// --- entering and leaving ---------------------------------------------------------------------

void BookLayer::onEnter() {
  engine::ModalLayer::onEnter();
  buildTable();
}

void BookLayer::buildTable() {
  engine::Node* wallNode = wall();
  // onEnter can run more than once in a panel's life; the tableView test keeps it to one table.
  // Without a wall there is no table, and the panel still opens and closes.
  if (!wallNode || tableView) return;
  tableView = engine::TableView::create(this, wallNode->getContentSize());
  tableView->setDelegate(this);
  tableView->setDirection(engine::ScrollDirection::Horizontal);
  tableView->setPagingEnabled(true);
  wallNode->addChild(tableView.get());
  // Comes last, when the delegate, direction and paging are set.
  tableView->reloadData();
}

engine::Node* BookLayer::wall() const { return rootNode ? rootNode->findByPath("Sprite_Bg/Sprite_Wall") : nullptr; }

// --- the table of pages -----------------------------------------------------------------------

engine::Size BookLayer::cellSizeForIndex(engine::TableView*, long) {
  engine::Node* wallNode = wall();
  return {engine::Director::instance().getVisibleSize().width, wallNode ? wallNode->getContentSize().height : 0};
}

long BookLayer::numberOfCells(engine::TableView*) { return pages; }

engine::TableViewCell* BookLayer::cellAtIndex(engine::TableView* table, long idx) {
  if (engine::TableViewCell* recycled = table->dequeueCell()) {
    // A recycled cell keeps its page node and only gets new contents. The tag finds the page; a
    // cell whose layout failed to load has none and stays empty.
    if (engine::Node* page = recycled->getChildByTag(kPageTag)) setData(page, int(idx));
    return recycled;
  }
  engine::TableViewCell* cell = engine::TableViewCell::create();
  engine::Node* page = engine::LayoutReader::createNode(layoutPath("/book/UnitNode.csb"));
  if (!page) return cell;
  // wall() needs no null test here: cells are asked for by the table, which buildTable creates
  // only when the wall exists.
  const engine::Size wallSize = wall()->getContentSize();
  page->setPosition(wallSize.width * 0.5f, wallSize.height * 0.5f);
  cell->addChild(page, 0, kPageTag);
  setData(page, int(idx));
  return cell;
}

// --- one page ---------------------------------------------------------------------------------

int BookLayer::unitKindOfSlot(int slot) {
  // Slots below kTotal show the kind of their own number, the very last slot of the last page
  // shows the withered kind, and 0 marks the unused slots between. Were there 4 pages of 9 and a
  // kTotal of 34, slots 1 to 33 would show their kinds, 34 and 35 nothing, and 36 the withered
  // kind.
  if (slot >= 1 && slot < kTotal) return slot;
  if (slot == kPages * kSlotsPerPage) return BaseUnit::kWitheredKind;
  return 0;
}

void BookLayer::setData(engine::Node* page, int pageIndex) {
  for (int i = 0; i < slotsPerPage; ++i) {
    // Slots are numbered from 1 across all pages: with 9 a page, the first slot of page index 2 is
    // 2 * 9 + 0 + 1 = 19.
    const int s = pageIndex * slotsPerPage + i + 1;
    engine::Node* slot = page->findByPath(formatted("Sprite_Win/Node_%d", i + 1));
    if (!slot) continue;
    const int shown = unitKindOfSlot(s);
    // Set in both directions, because a recycled page may come from one with hidden slots.
    slot->setVisible(shown != 0);
    fillSlot(slot, shown != 0 ? shown : s);
  }
}

void BookLayer::fillSlot(engine::Node* slot, int unitKind) {
  PanelNodes::setText(slot, "Text_No", formatted("No,%d", unitKind));
  const auto& book = GameData::getInstance()->book;
  const auto entry = book.find(unitKind);
  if (entry == book.end())
    fillUndiscoveredSlot(slot);
  else
    fillDiscoveredSlot(slot, unitKind, entry->second);
}

void BookLayer::fillUndiscoveredSlot(engine::Node* slot) {
  PanelNodes::setText(slot, "Text_Name", "?????");
  PanelNodes::setText(slot, "Text_Num", "0回");
  PanelNodes::setText(slot, "Text_Price", "???");
  if (engine::Sprite* seed = PanelNodes::sprite(slot, "Sprite_Seed")) seed->setVisible(false);
  if (engine::Button* picture = PanelNodes::button(slot, "Button_Unit")) {
    picture->loadTextureNormal(layoutPath("/book/non_obj.png"));
    picture->addClickEventListener([](engine::Button*) { AudioManager::getInstance()->playSe(AudioManager::SE_02); });
  }
}

// The unit is created only to read its name and price from the plist and goes away with this call.
// If it cannot be created, the slot keeps its earlier contents.
void BookLayer::fillDiscoveredSlot(engine::Node* slot, int unitKind, int harvested) {
  engine::RefPtr<TumbitUnit> unit(TumbitUnit::create());
  if (!unit) return;
  unit->setDataFromPlist(unitKind);
  PanelNodes::setText(slot, "Text_Name", unit->getUnitName());
  PanelNodes::setText(slot, "Text_Num", formatted("%d回", harvested));
  PanelNodes::setText(slot, "Text_Price", formatted("%d", unit->getUnitPrice()));
  // A kind that no seed grows (the withered kind) shows no seed, also on a page that an earlier
  // fill of a recycled cell left showing one.
  if (engine::Sprite* seed = PanelNodes::sprite(slot, "Sprite_Seed")) {
    const std::vector<int> seeds = getSeedIdByUnitId(unitKind);
    // The emptiness test has to come first, as front() on an empty vector is undefined. Of several
    // seeds that grow the kind only the first is shown, and a picture that cannot be shown hides
    // the sprite.
    seed->setVisible(!seeds.empty() && PanelNodes::showPicture(seed, layoutPath("/seed/seed_%02d.png", seeds.front())));
  }
  if (engine::Button* picture = PanelNodes::button(slot, "Button_Unit")) {
    picture->loadTextureNormal(layoutPath("/obj/s/%02d.png", unitKind));
    // Captures the kind by value, so the touch opens the kind this fill showed.
    picture->addClickEventListener([this, unitKind](engine::Button*) {
      AudioManager::getInstance()->playSe(AudioManager::SE_01);
      openDetail(unitKind);
    });
  }
}

std::vector<int> BookLayer::getSeedIdByUnitId(int unitKind) const { return SeedLookup::seedKindsGrowing(unitKind); }

// The data is read again, because the unit that filled the slot is gone by now. The detail panel
// becomes a child of this one and so leaves the screen with it.
void BookLayer::openDetail(int unitKind) {
  engine::RefPtr<TumbitUnit> unit(TumbitUnit::create());
  if (!unit) return;
  unit->setDataFromPlist(unitKind);
  UnitDetailLayer* detail = UnitDetailLayer::create();
  if (!detail) return;
  detail->setUnitNo(unitKind);
  detail->setUnitName(unit->getUnitName());
  detail->setUnitExplain(unit->getUnitExplain());
  detail->setPrice(unit->getUnitPrice());
  addChild(detail);
}

// --- closing ----------------------------------------------------------------------------------

void BookLayer::onCloseButton() {
  AudioManager::getInstance()->playSe(AudioManager::SE_02);
  engine::RefPtr<BookLayer> self(this);  // alive through the report, which may remove the opener
  // Told while the panel is still in place; without a delegate the panel just closes.
  if (delegate) delegate->bookLayerClose();
  removeFromParentAndCleanup(true);
}
