// Where the tutorial's finger pointer stands to show a node on any screen shape. The field spreads
// and scales its rows, and the panels shrink on short screens, so a pointer placed by screen
// coordinates would miss; placed from the node it shows, it follows it. Main thread only.
#pragma once

#include "engine/geometry.h"

namespace engine {
class Node;
}

// The fingertip's place for `target`: the target's position in world space, moved by `offset`, an
// offset in the target's parent's space at the target's own scale (so it shrinks with the node and
// its panel). Without a target, or one not in a scene, `fallback`.
engine::Vec2 tutorialPointOn(const engine::Node* target, engine::Vec2 offset, engine::Vec2 fallback);
