// Where the tutorial's finger pointer stands to show a node on any screen shape, and how it is
// placed so that its fingertip, not its picture's corner, stands on that point. The field spreads
// and scales its rows, and the panels shrink on short screens, so a pointer placed by screen
// coordinates would miss; placed from the node it shows, it follows it. Main thread only.
#pragma once

#include "engine/geometry.h"

namespace engine {
class Node;
class Sprite;
}  // namespace engine

// The fingertip in the pointer's picture (common/finger_cursol.png), from the picture's top-left
// corner, in the picture's points with y downwards. The hand reaches right and down from it.
constexpr engine::Vec2 kFingertipInPicture{14, 6};

// The point for `target`: the target's position in world space, moved by `offset`, an offset in
// the target's parent's space at the target's own scale (so it shrinks with the node and its panel).
// Without a target, or one not in a scene, `fallback`.
engine::Vec2 tutorialPointOn(const engine::Node* target, engine::Vec2 offset, engine::Vec2 fallback);
// The centre of `target`'s box in world space, or `fallback` as above.
engine::Vec2 tutorialPointAtCentre(const engine::Node* target, engine::Vec2 fallback);

// Anchors the pointer at its fingertip and puts the tip on `point` (world space; the pointer's
// parent is a screen-sized layer at the origin). Where the hand would leave the screen on the
// right, it is drawn mirrored, reaching left from the tip; where it would leave it at the bottom
// (the footer's buttons), upside down, pointing down from above.
void placeFingertip(engine::Sprite* pointer, engine::Vec2 point);
// Where the pointer's fingertip stands now in world space, read from its picture's box.
engine::Vec2 fingertipOf(const engine::Sprite* pointer);
