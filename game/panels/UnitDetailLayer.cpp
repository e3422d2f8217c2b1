/*
 * Draws one book entry in a window and steps through the book from it. init builds the window and
 * wires its buttons, the opener fills the fields through the setters, and entering the scene draws
 * them; a setter used after that shows only once setData runs again. The previous and next buttons
 * pick a neighbouring key of the book, and showEntry reloads the fields for it and draws through
 * the same setData. The discovered count is taken once, in init.
 */
#include "panels/UnitDetailLayer.h"

#include <cstdio>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/layout.h"
#include "engine/sprite.h"
#include "panels/PanelFit.h"
#include "panels/PanelNodes.h"
#include "panels/SeedLookup.h"
#include "units/TumbitUnit.h"

using PanelNodes::layoutPath;

UnitDetailLayer* UnitDetailLayer::create() { return engine::create<UnitDetailLayer>(); }

// --- building ---------------------------------------------------------------------------------

bool UnitDetailLayer::init() {
  if (!engine::Layer::init()) return false;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  addChild(engine::ColorLayer::create({0, 0, 0, 127}, visible.width, visible.height));
  rootNode = engine::LayoutReader::createNode(layoutPath("/book/UnitDetailNode.csb"));
  if (!rootNode) return false;  // logged by the reader; a modal panel without its window could never close
  rootNode->setPosition(visible.width * 0.5f, visible.height * 0.5f);
  if (engine::Node* bg = rootNode->getChildByName("Sprite_Bg")) PanelFit::fitHeight(rootNode.get(), bg->getContentSize().height);
  addChild(rootNode.get());
  wireButtons();
  // Every entry counts here, also one harvested 0 times.
  discoveredCount = int(GameData::getInstance()->book.size());
  char num[32];
  // Two ints of at most 11 characters, the slash and the terminator need 24 bytes, so the buffer
  // holds any pair.
  std::snprintf(num, sizeof num, "%d/%d", discoveredCount, total);
  PanelNodes::setText(rootNode.get(), "Sprite_Bg/Text_Comp_Num", num);
  return true;
}

void UnitDetailLayer::wireButtons() {
  struct Wire {
    const char* path;
    void (UnitDetailLayer::*handler)();
  };
  const Wire wires[] = {{"Sprite_Bg/Button_Back", &UnitDetailLayer::onBackButton},
                        {"Sprite_Bg/Button_Prev", &UnitDetailLayer::onPrevButton},
                        {"Sprite_Bg/Button_Next", &UnitDetailLayer::onNextButton}};
  // The lambda copies the handler pointer, since w refers to a local array that is gone by the
  // time of a click.
  for (const Wire& w : wires)
    if (engine::Button* b = PanelNodes::button(rootNode.get(), w.path))
      b->addClickEventListener([this, handler = w.handler](engine::Button*) { (this->*handler)(); });
}

// --- entering and leaving ---------------------------------------------------------------------

void UnitDetailLayer::onEnter() {
  engine::ModalLayer::onEnter();
  setData();
}

// --- drawing ----------------------------------------------------------------------------------

void UnitDetailLayer::setData() {
  engine::Node* root = rootNode.get();
  if (!root) return;
  char line[256];
  std::snprintf(line, sizeof line, "No,%d\u3000%s", unitNo, unitName.c_str());
  PanelNodes::setText(root, "Sprite_Bg/Sprite_Name_Win/Text_Name", line);
  std::snprintf(line, sizeof line, "%d", price);
  PanelNodes::setText(root, "Sprite_Bg/Sprite_Status_Win/Text_Price", line);
  // Passed as the string itself, so the size of the line buffer does not limit the explanation.
  PanelNodes::setText(root, "Sprite_Bg/Sprite_Info_Win/Text_Info", unitExplain);
  if (engine::Sprite* picture = PanelNodes::sprite(root, "Sprite_Bg/Sprite_Unit"))
    picture->setTexture(layoutPath("/obj/l/%02d.png", unitNo));
  showSeeds();
}

// The three smallest seed kinds at most; the fourth picture always stays hidden.
void UnitDetailLayer::showSeeds() {
  engine::Sprite* seedSprites[4] = {};
  for (int i = 0; i < 4; ++i) {
    char path[64];
    std::snprintf(path, sizeof path, "Sprite_Bg/Sprite_Status_Win/Sprite_Seed_%d", i + 1);
    seedSprites[i] = PanelNodes::sprite(rootNode.get(), path);
    // Stepping reuses these sprites, so all are hidden first: going from a unit with three seeds
    // to one with a single seed must clear the other two.
    if (seedSprites[i]) seedSprites[i]->setVisible(false);
  }
  const std::vector<int> seeds = getSeedIdByUnitId(unitNo);
  // The list is ascending, so seeds 2, 5, 7 and 9 show as 2, 5 and 7. A sprite stays hidden when
  // showPicture reports false.
  for (std::size_t i = 0; i < seeds.size() && i < std::size_t(kShownSeeds); ++i)
    if (engine::Sprite* s = seedSprites[i])
      s->setVisible(PanelNodes::showPicture(s, layoutPath("/seed/seed_%02d.png", seeds[i])));
}

std::vector<int> UnitDetailLayer::getSeedIdByUnitId(int unitKind) const { return SeedLookup::seedKindsGrowing(unitKind); }

// --- buttons ----------------------------------------------------------------------------------

void UnitDetailLayer::onBackButton() {
  AudioManager::getInstance()->playSe(AudioManager::SE_02);
  // Comes last because the removal can release the last reference to the panel; no member may be
  // used after it.
  removeFromParentAndCleanup(true);
}

// The entry before the current kind, the last one before the first; a kind the book does not
// hold steps to the largest entry.
void UnitDetailLayer::onPrevButton() {
  AudioManager* audio = AudioManager::getInstance();
  audio->playSe(AudioManager::SE_01);
  const auto& book = GameData::getInstance()->book;
  // With no entries, the rbegin and prev steps below would have nothing to point at.
  if (book.empty()) {
    audio->playSe(AudioManager::SE_02);
    return;
  }
  const auto it = book.find(unitNo);
  // With entries 2, 5 and 9, kind 5 steps to 2 and kind 2 wraps to 9. For kind 4, find returns
  // end, and the element before end is 9.
  const int found = it == book.begin() ? book.rbegin()->first : std::prev(it)->first;
  // A book holding only the current kind wraps to itself, so there is nothing new to draw.
  if (found == unitNo) {
    audio->playSe(AudioManager::SE_02);
    return;
  }
  audio->playSe(AudioManager::SE_01);
  showEntry(found);
}

// The entry after the current kind, the first one after the last; a kind the book does not hold
// steps to the smallest entry.
void UnitDetailLayer::onNextButton() {
  AudioManager* audio = AudioManager::getInstance();
  const auto& book = GameData::getInstance()->book;
  if (book.empty()) {
    audio->playSe(AudioManager::SE_02);
    return;
  }
  const auto it = book.find(unitNo);
  // Starts from the wrapped result and replaces it only when a later entry exists: with 2, 5 and
  // 9, kind 5 gives 9, while 9 and the absent 4 give 2. The end test comes first because end must
  // not be advanced.
  int found = book.begin()->first;
  if (it != book.end() && std::next(it) != book.end()) found = std::next(it)->first;
  if (found == unitNo) {
    audio->playSe(AudioManager::SE_02);
    return;
  }
  audio->playSe(AudioManager::SE_01);
  showEntry(found);
}

void UnitDetailLayer::showEntry(int unitKind) {
  // The unit serves only as a reader of the catalogue data; it is never added to the scene, and
  // this reference is dropped on return.
  engine::RefPtr<TumbitUnit> unit(TumbitUnit::create());
  // Leaving before any field is set keeps the previous entry shown whole.
  if (!unit) return;
  unit->setDataFromPlist(unitKind);
  unitNo = unitKind;
  unitName = unit->getUnitName();
  price = unit->getUnitPrice();
  unitExplain = unit->getUnitExplain();
  setData();
}
