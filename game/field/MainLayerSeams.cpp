// Seams for later work. NOTHING IN THIS FILE IS BUILT YET: planting and the footer, house and
// navi buttons, the panel reports that belong to them, and the registration. Each function below is an empty placeholder that
// does nothing; the buttons are wired to them so that the later work only fills in the bodies.
#include "engine/button.h"
#include "field/MainLayer.h"

namespace {
engine::Button* buttonAt(engine::Node* root, const char* path) {
  return root ? dynamic_cast<engine::Button*>(root->findByPath(path)) : nullptr;
}
}  // namespace

void MainLayer::wireFooterButtons() {
  struct Wire {
    engine::Node* root;
    const char* path;
    void (MainLayer::*handler)();
  };
  const Wire wires[] = {
      {footerNode.get(), "Button_Seed", &MainLayer::onSeedButton},
      {footerNode.get(), "Button_Powerup", &MainLayer::onPowerupButton},
      {footerNode.get(), "Button_Book", &MainLayer::onBookButton},
      {footerNode.get(), "Button_Shop", &MainLayer::onShopButton},
      {footerNode.get(), "Button_Move", &MainLayer::onMoveButton},
      {mainNode.get(), "Button_Navi", &MainLayer::onNaviButton},
  };
  for (const Wire& w : wires)
    if (engine::Button* b = buttonAt(w.root, w.path))
      b->addClickEventListener([this, handler = w.handler](engine::Button*) { (this->*handler)(); });
}

// Planting and the footer buttons: not built yet.
void MainLayer::onSeedButton() {}
void MainLayer::onPowerupButton() {}
void MainLayer::onBookButton() {}
void MainLayer::onShopButton() {}
void MainLayer::onMoveButton() {}
void MainLayer::onHouseButton() {}
void MainLayer::onNaviButton() {}
void MainLayer::seedLayerSelect(int) {}
void MainLayer::seedLayerClose() {}
bool MainLayer::plantInSlot(int, engine::Vec2) { return true; }

// The registration at the end of the tutorial: not built yet.
void MainLayer::requestRegist() {}
void MainLayer::responseRegist() {}
