// Seams for later work. NOTHING IN THIS FILE IS BUILT YET: the registration at the end of the
// tutorial. Each function below is an empty placeholder that does nothing, so that the later work
// only fills in the bodies.
#include "field/MainLayer.h"

// The registration at the end of the tutorial: not built yet.
void MainLayer::requestRegist() {}
void MainLayer::responseRegist() {}
