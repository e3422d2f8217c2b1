// The panels that the machine screen's footer opens, each built ready to use with the screen as its
// delegate (not yet added anywhere) and handed to the engine's reference counting; nullptr when the
// panel cannot be created, and the screen then unlocks its buttons instead of waiting for a report
// that will never come. Main thread only.
#pragma once

namespace engine {
class Layer;
}

class TapLayer;

namespace MachinePanels {
// The facility upgrade panel.
engine::Layer* createPowerupPanel(TapLayer* screen);
// The collection book.
engine::Layer* createBookPanel(TapLayer* screen);
// The furniture shop.
engine::Layer* createShopPanel(TapLayer* screen);
}  // namespace MachinePanels
