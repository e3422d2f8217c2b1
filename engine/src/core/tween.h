// The engine's one property animation. The named actions (move, scale, skew, rotate, fade, tint)
// and the timeline's tracks all set a node's property through here, so both interpolate and round
// alike: value = from + delta * t, channel by channel (t may leave 0..1 under an easing that
// overshoots), and opacity and colour channels are rounded to the nearest integer and clamped to
// 0..255.
#pragma once

#include <cstdint>

#include "engine/geometry.h"

namespace engine {
class Node;
}

namespace engine::tween {

enum class Property { Position, Scale, Skew, Rotation, Opacity, Color };

// Up to three channels: x, y (position, scale, skew), x (rotation, opacity) or r, g, b (colour).
struct Value {
  float x = 0, y = 0, z = 0;
};
inline Value of(Vec2 v) { return {v.x, v.y, 0}; }
inline Value of(float v) { return {v, 0, 0}; }
inline Value of(Color3B c) { return {float(c.r), float(c.g), float(c.b)}; }
inline Value minus(Value a, Value b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Sets from + delta * t on the node.
void apply(Node& node, Property property, Value from, Value delta, float t);

// A channel of opacity or colour: the nearest integer, clamped to 0..255.
std::uint8_t toByte(float channel);

}  // namespace engine::tween
