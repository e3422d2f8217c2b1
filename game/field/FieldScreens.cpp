// Factories of the screens the field opens. A screen that is not built yet has no factory body
// here and yields nullptr; the field then stays usable and says so in the log.
#include "field/FieldScreens.h"

#include "field/MainLayer.h"
#include "machine/TapScene.h"
#include "panels/PowerupLayer.h"

namespace FieldScreens {
engine::Scene* createMachineScene() { return TapScene::create(); }
// Not built yet: the house.
engine::Scene* createHouseScene() { return nullptr; }
engine::Layer* createPowerupPanel(MainLayer* field) {
  PowerupLayer* panel = PowerupLayer::create();
  if (panel) panel->setDelegate(field);
  return panel;
}
// Not built yet: the collection book.
engine::Layer* createBookPanel(MainLayer*) { return nullptr; }
// Not built yet: the furniture shop.
engine::Layer* createShopPanel(MainLayer*) { return nullptr; }
}  // namespace FieldScreens
