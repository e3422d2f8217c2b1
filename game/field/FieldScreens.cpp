// Factories of the screens the field opens. A screen that is not built yet has no factory body
// here and yields nullptr; the field then stays usable and says so in the log.
#include "field/FieldScreens.h"

#include "house/RoomScene.h"

namespace FieldScreens {
// Not built yet: the seed machine.
engine::Scene* createMachineScene() { return nullptr; }
// The house, with its physics world; nullptr when it cannot be made.
engine::Scene* createHouseScene() { return RoomScene::create(); }
// Not built yet: the facility upgrade panel.
engine::Layer* createPowerupPanel(MainLayer*) { return nullptr; }
// Not built yet: the collection book.
engine::Layer* createBookPanel(MainLayer*) { return nullptr; }
// Not built yet: the furniture shop.
engine::Layer* createShopPanel(MainLayer*) { return nullptr; }
}  // namespace FieldScreens
