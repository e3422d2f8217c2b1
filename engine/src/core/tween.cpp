/*
 * Turns one interpolation step into node setter calls, with a switch that picks how many of the
 * three channels a property uses.
 */
#include "core/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/node.h"

namespace engine::tween {

std::uint8_t toByte(float channel) {
  // Clamping comes before the cast, which would otherwise wrap 256 to 0. Halves round away from
  // zero: 127.5 gives 128.
  return static_cast<std::uint8_t>(std::clamp(std::lround(channel), 0L, 255L));
}

void apply(Node& node, Property property, Value from, Value delta, float t) {
  const Value v{from.x + delta.x * t, from.y + delta.y * t, from.z + delta.z * t};
  switch (property) {
    case Property::Position: node.setPosition(Vec2(v.x, v.y)); break;
    case Property::Scale:
      node.setScaleX(v.x);
      node.setScaleY(v.y);
      break;
    case Property::Skew:
      node.setSkewX(v.x);
      node.setSkewY(v.y);
      break;
    case Property::Rotation: node.setRotation(v.x); break;
    case Property::Opacity: node.setOpacity(toByte(v.x)); break;
    case Property::Color: node.setColor({toByte(v.x), toByte(v.y), toByte(v.z)}); break;
  }
}

}  // namespace engine::tween
