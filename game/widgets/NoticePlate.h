// A short notice on a plate that goes by itself: what a purchase or a reward gave. A newer notice
// on the same parent replaces the one still shown; a tap on the plate only puts it away (what it
// covers is not touched through it). Main thread only.
#pragma once

#include <string>

#include "engine/geometry.h"

namespace engine {
class Button;
class Node;
}  // namespace engine

struct NoticePlate {
  // How long a notice stays, its last 0.3 s fading out.
  static constexpr float kSeconds = 3.5f;
  // The plate's node name, for scripts and tests.
  static constexpr const char* kName = "Sprite_Bought";
  // The text's node name.
  static constexpr const char* kTextName = "Text_Bought";
  // The plate picture's size (csb2/shop/bought_win.png), for callers that place it before making it.
  static constexpr engine::Size kSize{520, 140};
};

// The plate with `text` centred on `centre` in `parent`'s space, drawn at `z` among its children.
// nullptr when the plate picture is missing.
engine::Button* showNoticePlate(engine::Node* parent, const std::string& text, engine::Vec2 centre,
                                int z = 10);
