// The seed panel as the machine screen uses it: opened in view mode over the screen, and asked
// where the entry of a seed kind is, so that an ejected seed flies into its entry.
//
// SEAM: the seed panel (SeedLayer) is built on another branch. Until it is merged, the delegate
// interface is declared here as the panel will declare it, the panel cannot be created
// (createSeedPanelInViewMode returns nullptr, and the screen then stays usable) and no entry is
// found. When SeedLayer lands, this file includes its header instead and the two functions use it.
#pragma once

#include <optional>

#include "engine/geometry.h"

namespace engine {
class Layer;
}

class SeedLayerDelegate {
 public:
  virtual ~SeedLayerDelegate() = default;
  // In choose mode, a seed was picked; the argument is its seed kind (1 … 10).
  virtual void seedLayerSelect(int) {}
  // The panel's closing animation ended; it removes itself right after.
  virtual void seedLayerClose() {}
};

namespace MachineSeedPanel {
// A seed panel in view mode reporting to `delegate`, placed at the visible origin, not yet added;
// nullptr when it cannot be created.
engine::Layer* createSeedPanelInViewMode(SeedLayerDelegate* delegate);
// The world position of the entry of seed kind `kind` on the panel's current page, if it shows one.
std::optional<engine::Vec2> entryPosition(engine::Layer* panel, int kind);
}  // namespace MachineSeedPanel
