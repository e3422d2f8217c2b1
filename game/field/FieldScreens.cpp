// Factories of the screens the field opens. A factory yields nullptr when its screen cannot be
// made; the field then stays usable and says so in the log.
#include "field/FieldScreens.h"

#include "field/MainLayer.h"
#include "house/RoomScene.h"
#include "machine/TapScene.h"
#include "panels/BookLayer.h"
#include "panels/PowerupLayer.h"
#include "shop/ShopLayer.h"

namespace FieldScreens {
// The seed machine.
engine::Scene* createMachineScene() { return TapScene::create(); }
// The house, with its physics world; nullptr when it cannot be made.
engine::Scene* createHouseScene() { return RoomScene::create(); }
// The facility upgrade panel; it reports its close through PowerupLayerDelegate.
engine::Layer* createPowerupPanel(MainLayer* field) {
  PowerupLayer* panel = PowerupLayer::create();
  if (panel) panel->setDelegate(field);
  return panel;
}

// The collection book; it reports its close through BookLayerDelegate.
engine::Layer* createBookPanel(MainLayer* field) {
  BookLayer* book = BookLayer::create();
  if (book) book->setDelegate(field);
  return book;
}

// The furniture shop; it reports its close through ShopLayerDelegate.
engine::Layer* createShopPanel(MainLayer* field) {
  ShopLayer* shop = ShopLayer::create();
  if (shop) shop->setDelegate(field);
  return shop;
}
}  // namespace FieldScreens
