// The field's header: its menu wired on every entry (the menu itself is widgets/HeaderMenu), no
// ranking, and the reports of the panels that lock the field's buttons.
#include "field/MainLayer.h"

void MainLayer::wireHeaderButtons() {
  if (!headerNode) return;
  headerMenu.wire(headerNode.get());
  if (engine::Node* ranking = headerNode->findByPath("Button_Ranking"))
    ranking->setVisible(false);
}

void MainLayer::settingLayerClose() { buttonsEnabled = true; }
void MainLayer::shopLayerClose() { buttonsEnabled = true; }
void MainLayer::bookLayerClose() { buttonsEnabled = true; }
