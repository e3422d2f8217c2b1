// Factories of the screens the field opens. A screen that is not built yet has no factory body
// here and yields nullptr; the field then stays usable and says so in the log.
#include "field/FieldScreens.h"

#include "field/MainLayer.h"
#include "house/RoomScene.h"
#include "panels/BookLayer.h"
#include "shop/ShopLayer.h"

namespace FieldScreens {
// Not built yet: the seed machine.
engine::Scene* createMachineScene() { return nullptr; }
// The house, with its physics world; nullptr when it cannot be made.
engine::Scene* createHouseScene() { return RoomScene::create(); }
// Not built yet: the facility upgrade panel.
engine::Layer* createPowerupPanel(MainLayer*) { return nullptr; }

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
