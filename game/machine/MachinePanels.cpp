// Factories of the panels the machine screen opens. A panel that is not built yet yields nullptr.
#include "machine/MachinePanels.h"

#include "machine/TapLayer.h"
#include "panels/PowerupLayer.h"

namespace MachinePanels {
engine::Layer* createPowerupPanel(TapLayer* screen) {
  PowerupLayer* panel = PowerupLayer::create();
  if (panel) panel->setDelegate(screen);
  return panel;
}
// Not built yet: the collection book.
engine::Layer* createBookPanel(TapLayer*) { return nullptr; }
// Not built yet: the furniture shop.
engine::Layer* createShopPanel(TapLayer*) { return nullptr; }
}  // namespace MachinePanels
