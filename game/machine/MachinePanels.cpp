// Factories of the panels the machine screen opens, each with the screen as its delegate.
#include "machine/MachinePanels.h"

#include "machine/TapLayer.h"
#include "panels/BookLayer.h"
#include "panels/PowerupLayer.h"
#include "shop/ShopLayer.h"

namespace MachinePanels {
engine::Layer* createPowerupPanel(TapLayer* screen) {
  PowerupLayer* panel = PowerupLayer::create();
  if (panel) panel->setDelegate(screen);
  return panel;
}
engine::Layer* createBookPanel(TapLayer* screen) {
  BookLayer* panel = BookLayer::create();
  if (panel) panel->setDelegate(screen);
  return panel;
}
engine::Layer* createShopPanel(TapLayer* screen) {
  ShopLayer* panel = ShopLayer::create();
  if (panel) panel->setDelegate(screen);
  return panel;
}
}  // namespace MachinePanels
