// The seed panel as the machine screen uses it: opened in view mode over the screen, and asked
// where the entry of a seed kind is, so that an ejected seed flies into its entry. Main thread only.
#pragma once

#include <optional>

#include "engine/geometry.h"
#include "panels/SeedLayerDelegate.h"

namespace engine {
class Layer;
}

namespace MachineSeedPanel {
// A seed panel in view mode reporting to `delegate`, placed at the visible origin, not yet added;
// nullptr when it cannot be created.
engine::Layer* createSeedPanelInViewMode(SeedLayerDelegate* delegate);
// The world position of the entry of seed kind `kind` on the panel's current page, if it shows one.
std::optional<engine::Vec2> entryPosition(engine::Layer* panel, int kind);
}  // namespace MachineSeedPanel
