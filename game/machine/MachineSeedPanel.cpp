// SEAM until the seed panel is merged: no panel, no entries (see MachineSeedPanel.h).
#include "machine/MachineSeedPanel.h"

namespace MachineSeedPanel {
engine::Layer* createSeedPanelInViewMode(SeedLayerDelegate*) { return nullptr; }
std::optional<engine::Vec2> entryPosition(engine::Layer*, int) { return std::nullopt; }
}  // namespace MachineSeedPanel
