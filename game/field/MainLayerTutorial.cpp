// The field's tutorial hooks as far as they are built: the guide on entering at steps 0
// and 13, and the guide at the end of the entrance wipe at step 5.
#include "data/GameData.h"
#include "field/MainLayer.h"
#include "field/NaviLayer.h"
#include "resources/ResourcesManager.h"

void MainLayer::showGuide(int textNumber) {
  NaviLayer* guide = NaviLayer::create();
  if (!guide) return;
  guide->setDelegate(this);
  guide->setNaviText(ResourcesManager::sharedManager()->getTutoTextList(textNumber));
  addChild(guide);
}

// Entering step 2: at step 0 the guide with texts 0 and step 1; at step 13 texts 13 and step 14.
void MainLayer::runTutorialOnEnter() {
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() == 0) {
    showGuide(0);
    data->setTutoStep(1);
  } else if (data->getTutoStep() == 13) {
    showGuide(13);
    data->setTutoStep(14);
  }
}

// After the entrance wipe: at step 5 the guide with texts 5 and step 6.
void MainLayer::onEntranceWipeEnd() {
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() == 5) {
    showGuide(5);
    data->setTutoStep(6);
  }
}

// NOT BUILT YET: the reactions to closing the guide (first unit at step 1, pointers,
// step 7's grown units, step 14 -> 15 and the registration). Until then closing a guide does
// nothing on the field.
void MainLayer::naviLayerClose() {}
