// The field's side of the upgrade panel: its close report, which also carries the tutorial on
// from step 11 (the light has been bought) to the guide about the house.
#include "data/GameData.h"
#include "field/MainLayer.h"

void MainLayer::powerupLayerClose() {
  buttonsEnabled = true;
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() == 11) {
    showGuide(11);
    data->setTutoStep(12);
  }
}
