// Seams for later work. NOTHING IN THIS FILE IS BUILT YET: harvest and the bonus offer, the
// panel reports that belong to them, and the registration. Each function below is an empty
// placeholder that does nothing, so that the later work only fills in the bodies.
#include "field/MainLayer.h"

// Harvest and the bonus offer: not built yet.
void MainLayer::checkClickMad(engine::Touch*, bool) {}
void MainLayer::discoveryLayerClose() {}
void MainLayer::bonusLayerMovie() {}
void MainLayer::bonusLayerSkip() {}

// The registration at the end of the tutorial: not built yet.
void MainLayer::requestRegist() {}
void MainLayer::responseRegist() {}
