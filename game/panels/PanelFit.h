// Fitting a panel's window to the screen. The panels are drawn for the 640-point-wide design view;
// a short screen (3:4 tablets are about 850 points tall at that width) would cut off a window
// taller than that, so the window is scaled down as a whole until it fits.
#pragma once

namespace engine {
class Node;
}

namespace PanelFit {
// Scales `root` (anchored at its centre on the screen's centre) so that a window of `height`
// points fits the visible height with a small margin; never enlarges it.
void fitHeight(engine::Node* root, float height);
}  // namespace PanelFit
