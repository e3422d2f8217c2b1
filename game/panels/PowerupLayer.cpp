#include "panels/PowerupLayer.h"

#include <algorithm>
#include <cstdio>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/layout.h"
#include "engine/plist.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "panels/PanelFit.h"
#include "panels/PanelNodes.h"
#include "resources/ResourcesManager.h"
#include "widgets/NoticePlate.h"
#include "widgets/TutorialPointer.h"

namespace {

struct FacilityNames {
  const char* suffix;   // "Shine" in "Sprite_Shine", "Sprite_Shine_Win", "Button_Shine"
  const char* picture;  // the level's picture, "%s" the layout directory
  const char* name;     // the caption's name
};
constexpr FacilityNames kFacilities[PowerupLayer::kFacilityCount] = {
    {"Shine", "%s/powerup/shine_%02d.png", "光の設備"},
    {"Water", "%s/powerup/water_%02d.png", "水の設備"},
    {"Mad", "%s/powerup/mad_%02d.png", "ネコ種マシーン"},
};
// Levels run from 1 to 10; the price lists hold the keys "1" to "10".
constexpr int kLevels = 10;
// The tutorial step at which the light is bought whatever the coins.
constexpr int kTutorialBuyStep = 10;

std::string format(const char* pattern, int a) {
  char buf[128];
  std::snprintf(buf, sizeof buf, pattern, a);
  return buf;
}

std::string layoutPath(const char* pattern, int number) {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, ResourcesManager::sharedManager()->getCsbFilePath().c_str(), number);
  return buf;
}

bool tutorialComplete() { return GameData::getInstance()->getTutoStep() > 14; }

}  // namespace

PowerupLayer* PowerupLayer::create() { return engine::create<PowerupLayer>(); }

// Building the panel, in four steps.
bool PowerupLayer::init() {
  if (!engine::Layer::init()) return false;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  addChild(engine::ColorLayer::create({0, 0, 0, 127}, visible.width, visible.height));
  rootNode = engine::LayoutReader::createNode(ResourcesManager::sharedManager()->getCsbFilePath() +
                                              "/powerup/PowerupNode.csb");
  if (!rootNode) return false;  // logged by the reader; a modal panel without its window could never close
  rootNode->setPosition(visible.width * 0.5f, visible.height * 0.5f);
  if (engine::Node* win = rootNode->getChildByName("Sprite_Win"))
    PanelFit::fitHeight(rootNode.get(), win->getContentSize().height);
  addChild(rootNode.get());

  initDataFromPlists();
  for (int type = 0; type < kFacilityCount; ++type) {
    shownLevel[std::size_t(type)] = levelOf(type);
    setUnitSprite(type, shownLevel[std::size_t(type)], false);
  }
  wireButtons();
  showBuyButtons();
  return true;
}

// --- price lists ---------------------------------------------------------------------------------

void PowerupLayer::initDataFromPlists() {
  lightDataFromPlists();
  waterDataFromPlists();
  madDataFromPlists();
}
void PowerupLayer::lightDataFromPlists() { prices[kShine] = readPrices("light.plist"); }
void PowerupLayer::waterDataFromPlists() { prices[kWater] = readPrices("water.plist"); }
void PowerupLayer::madDataFromPlists() { prices[kMad] = readPrices("mad.plist"); }

// The prices under the keys "1" to "10", in that order. A missing key or price counts as 0, which
// makes that level not purchasable.
std::vector<int> PowerupLayer::readPrices(const char* table) const {
  const engine::PlistResult plist =
      engine::readPlistFile(ResourcesManager::sharedManager()->getDataFilePath() + "/" + table);
  std::vector<int> list;
  for (int key = 1; key <= kLevels; ++key)
    list.push_back(static_cast<int>(plist.root[std::to_string(key)]["price"].asInt(0)));
  return list;
}

int PowerupLayer::upgradePrice(int type, int level) const {
  const std::vector<int>& list = prices[std::size_t(type)];
  if (level < 0 || level >= static_cast<int>(list.size())) return 0;
  return list[std::size_t(level)];
}

std::string PowerupLayer::caption(int type, int level) const {
  char buf[160];
  const char* name = kFacilities[type].name;
  if (upgradePrice(type, level) < 1)
    std::snprintf(buf, sizeof buf, "%s\u3000Lv%d", name, level);
  else
    std::snprintf(buf, sizeof buf, "%s\u3000Lv%d\u2192Lv%d", name, level, level + 1);
  return buf;
}

// --- drawing -------------------------------------------------------------------------------------

engine::Node* PowerupLayer::facilityNode(int type, const char* pattern) const {
  if (!rootNode) return nullptr;
  char path[96];
  std::snprintf(path, sizeof path, pattern, kFacilities[type].suffix, kFacilities[type].suffix);
  return rootNode->findByPath(path);
}

void PowerupLayer::setUnitSprite(int type, int level, bool animate) {
  auto* picture = dynamic_cast<engine::Sprite*>(facilityNode(type, "Sprite_Win/Sprite_%s"));
  if (auto* lv = dynamic_cast<engine::Text*>(facilityNode(type, "Sprite_Win/Sprite_%s/Text_Lv")))
    lv->setString(format("Lv%d", level));
  if (auto* next = dynamic_cast<engine::Text*>(facilityNode(type, "Sprite_Win/Sprite_%s_Win/Text_Next_Lv")))
    next->setString(caption(type, level));
  if (auto* price = dynamic_cast<engine::Text*>(facilityNode(type, "Sprite_Win/Sprite_%s_Win/Text_Price")))
    price->setString(format("%d", upgradePrice(type, level)));
  if (!picture) return;
  picture->setTexture(layoutPath(kFacilities[type].picture, level));
  if (!animate) return;
  picture->setOpacity(0);
  picture->setScale(1.0f);
  picture->runAction(engine::Sequence::create(
      engine::Spawn::create(engine::Sequence::create(engine::ScaleTo::create(0.2f, 1.2f),
                                                     engine::ScaleTo::create(0.2f, 1.0f)),
                            engine::FadeIn::create(0.4f)),
      engine::CallFunc::create([this] { onPopEnd(); })));
}

// The tutorial goes on when a pop has ended, not when it starts: two purchases in quick succession
// pop twice, and only the first end at step 10 shows the next guide.
void PowerupLayer::onPopEnd() {
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() != kTutorialBuyStep) return;
  showGuide(10);
  data->setTutoStep(11);
  if (engine::Node* pointer = getChildByTag(kPointerTag)) pointer->setVisible(false);
}

void PowerupLayer::update(float dt) {
  purchaseLock.update(dt);
  for (int type = 0; type < kFacilityCount; ++type) {
    const int level = levelOf(type);
    if (level == shownLevel[std::size_t(type)]) continue;
    shownLevel[std::size_t(type)] = level;
    setUnitSprite(type, level, true);
  }
  showBuyButtons();
}

// Each buy button looks as it answers: lit when a touch buys, grey when it is refused. Drawn again
// only when that changes (the coins, a level, the tutorial's step).
void PowerupLayer::showBuyButtons() {
  for (int type = 0; type < kFacilityCount; ++type) {
    const int can = canBuy(type) ? 1 : 0;
    if (can == shownCanBuy[std::size_t(type)]) continue;
    shownCanBuy[std::size_t(type)] = can;
    PanelNodes::showBuyButton(
        dynamic_cast<engine::Button*>(facilityNode(type, "Sprite_Win/Sprite_%s_Win/Button_%s")), can == 1);
  }
}

bool PowerupLayer::canBuy(int type) const {
  GameData* data = GameData::getInstance();
  const int level = levelOf(type);
  if (type != kShine && data->getTutoStep() < 15) return false;
  if (type == kShine && level == 1 && data->getTutoStep() == kTutorialBuyStep) return true;
  const int price = upgradePrice(type, level);
  return level < kLevels && price > 0 && data->getCoin() >= price;
}

// --- buying --------------------------------------------------------------------------------------

void PowerupLayer::wireButtons() {
  if (auto* close = rootNode->find<engine::Button>("Sprite_Win/Button_Close"))
    close->addClickEventListener([this](engine::Button*) { onCloseButton(); });
  for (int type = 0; type < kFacilityCount; ++type)
    if (auto* buy = dynamic_cast<engine::Button*>(facilityNode(type, "Sprite_Win/Sprite_%s_Win/Button_%s")))
      buy->addClickEventListener([this, type](engine::Button*) { onBuyButton(type); });
}

void PowerupLayer::onBuyButton(int type) {
  GameData* data = GameData::getInstance();
  if (type != kShine && data->getTutoStep() < 15) return;  // silent during the tutorial
  if (purchaseLock.isLocked()) return;                     // the second tap of a double tap
  const int level = levelOf(type);
  const int price = upgradePrice(type, level);
  const bool affordable = price > 0 && data->getCoin() >= price;
  if (type == kShine && level == 1 && data->getTutoStep() == kTutorialBuyStep && !affordable) {
    buyTutorialLight();
    purchaseLock.start();
    return;
  }
  if (!normalPurchase(type)) return;
  purchaseLock.start();
  // Coins and levels are kept together, so a restart never finds one without the other.
  if (!tutorialComplete()) return;  // during the tutorial the guide says what the light did
  data->save_powerup_db();
  showUpgradeNotice(type);
}

std::string PowerupLayer::upgradeNotice(int type, int level) {
  static constexpr const char* kWhatItDoes[kFacilityCount] = {"めずらしい%sが\n生えやすくなるニャ",
                                                              "%sが早く育つようになるニャ",
                                                              "つぎのマシーンから\n新しい種が出るニャ"};
  const std::string unit = ResourcesManager::sharedManager()->getThemeNames().unitName;
  char effect[160];
  std::snprintf(effect, sizeof effect, kWhatItDoes[type], unit.c_str());
  return std::string(kFacilities[type].name) + "が" + format("Lv%dになったニャ！\n", level) + effect;
}

// Over the window's title band, a little smaller than the shop's plate: it covers no buy button
// (the next level is often bought at once) and not the close button.
void PowerupLayer::showUpgradeNotice(int type) {
  constexpr float kPlateScale = 0.85f, kBelowTopEdge = 20;
  engine::Node* win = rootNode ? rootNode->getChildByName("Sprite_Win") : nullptr;
  if (!win) return;
  const engine::Size size = win->getContentSize();
  engine::Button* plate = showNoticePlate(win, upgradeNotice(type, levelOf(type)),
                                          {size.width * 0.5f, size.height - kBelowTopEdge});
  if (!plate) return;
  plate->setScale(kPlateScale);
  // Where the window reaches the screen's top (tall screens), the plate moves down into view.
  const float over =
      plate->getWorldBoundingBox().maxY() - engine::Director::instance().getVisibleSize().height;
  const float winScale = win->getWorldBoundingBox().size.height / std::max(1.0f, size.height);
  if (over > 0) plate->setPositionY(plate->getPositionY() - over / std::max(winScale, 0.01f));
}

bool PowerupLayer::normalPurchase(int type) {
  GameData* data = GameData::getInstance();
  const int level = levelOf(type);
  const int price = upgradePrice(type, level);
  if (level >= kLevels || price <= 0 || data->getCoin() < price) {
    AudioManager::getInstance()->playSe(AudioManager::SE_02);
    return false;
  }
  AudioManager::getInstance()->playSe(AudioManager::SE_07);
  data->addCoin(-price);
  raiseLevel(type);
  return true;
}

// The tutorial always lets the first light be bought; a player short of coins pays what they have,
// never going below 0.
void PowerupLayer::buyTutorialLight() {
  GameData* data = GameData::getInstance();
  AudioManager::getInstance()->playSe(AudioManager::SE_07);
  data->addCoin(-std::min(upgradePrice(kShine, 1), std::max(data->getCoin(), 0)));
  data->addShineLevel(1);
}

int PowerupLayer::levelOf(int type) {
  GameData* data = GameData::getInstance();
  switch (type) {
    case kShine: return data->getShineLevel();
    case kWater: return data->getWaterLevel();
    default: return data->getMadLevel();
  }
}

void PowerupLayer::raiseLevel(int type) {
  GameData* data = GameData::getInstance();
  switch (type) {
    case kShine: data->addShineLevel(1); break;
    case kWater: data->addWaterLevel(1); break;
    default: data->addMadLevel(1); break;
  }
}

// --- closing -------------------------------------------------------------------------------------

// Only after the tutorial, or at step 11 once the light is bought; otherwise nothing, not a sound.
void PowerupLayer::onCloseButton() {
  const int step = GameData::getInstance()->getTutoStep();
  if (step <= 14 && step != 11) return;
  AudioManager::getInstance()->playSe(AudioManager::SE_02);
  engine::RefPtr<PowerupLayer> self(this);  // alive through the report, which may remove the opener
  if (delegate) delegate->powerupLayerClose();
  removeFromParentAndCleanup(true);
}

// --- entering and leaving, the tutorial ------------------------------------------------------------

void PowerupLayer::onEnter() {
  engine::ModalLayer::onEnter();
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() == 9) {
    showGuide(9);
    data->setTutoStep(10);
  }
  scheduleUpdate();
}

// Texts 9 explain the light's row, whose buy button comes next; texts 10 the light, the water and
// the machine rows in turn. The guide keeps each page's row in view.
void PowerupLayer::showGuide(int textNumber) {
  NaviLayer* guide = NaviLayer::create();
  if (!guide) return;
  guide->setDelegate(this);
  guide->setNaviText(ResourcesManager::sharedManager()->getTutoTextList(textNumber));
  auto rowBox = [this](const char* row) {
    engine::Node* node = rootNode ? rootNode->findByPath(std::string("Sprite_Win/") + row) : nullptr;
    return node ? node->getWorldBoundingBox() : engine::Rect();
  };
  if (textNumber == 9)
    guide->setPageAreas({rowBox("Sprite_Shine_Win")});
  else
    guide->setPageAreas({rowBox("Sprite_Shine_Win"), rowBox("Sprite_Water_Win"), rowBox("Sprite_Mad_Win")});
  addChild(guide);
}

void PowerupLayer::naviLayerClose() {
  const int step = GameData::getInstance()->getTutoStep();
  if (step == 10)
    showPointer();
  else if (step == 11)
    movePointerToClose();
}

// The pointer marks the light's buy button, bobbing up and down.
void PowerupLayer::showPointer() {
  engine::Sprite* pointer =
      engine::Sprite::create(ResourcesManager::sharedManager()->getCsbFilePath() + "/common/finger_cursol.png");
  if (!pointer) return;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  pointer->setTag(kPointerTag);
  // The tip on the centre of the light's buy button, wherever the panel's fit puts it.
  engine::Node* buy = rootNode ? rootNode->findByPath("Sprite_Win/Sprite_Shine_Win/Button_Shine") : nullptr;
  placeFingertip(pointer,
                 tutorialPointAtCentre(buy, {visible.width * 0.5f + 225, visible.height * 0.5f + 123}));
  pointer->setGlobalZOrder(999);
  addChild(pointer);
  bob(pointer);
}

void PowerupLayer::bob(engine::Node* pointer) {
  pointer->runAction(engine::RepeatForever::create(engine::Sequence::create(
      engine::MoveBy::create(1.0f, {0, 10}), engine::MoveBy::create(1.0f, {0, -10}))));
}

void PowerupLayer::movePointerToClose() {
  engine::Node* pointer = getChildByTag(kPointerTag);
  engine::Node* close = rootNode ? rootNode->findByPath("Sprite_Win/Button_Close") : nullptr;
  if (!pointer || !close || !close->getParent()) return;
  // The bob moves from where it started, so it starts again at the new place.
  pointer->stopAllActions();
  if (auto* sprite = dynamic_cast<engine::Sprite*>(pointer))
    placeFingertip(sprite, tutorialPointAtCentre(close, {}));
  pointer->setVisible(true);
  bob(pointer);
}
