// Points, sizes, rectangles, colours and 2-D affine transforms.
// Coordinates are in design points with the origin at the bottom left and y up.
#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

// Small value types for 2-D layout maths, with most of the arithmetic inline and usable in
// constant expressions. A Rect is a Vec2 corner plus a Size, and AffineTransform carries points
// and rectangles from one coordinate space to another, with then() chaining a child's transform
// into its parent's. Equality compares floats exactly, so two results reached by different
// arithmetic may differ by rounding and compare unequal.
struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const Vec2&) const = default;
  float length() const { return std::sqrt(x * x + y * y); }
  float distance(Vec2 o) const { return (*this - o).length(); }
};

struct Size {
  float width = 0, height = 0;
  constexpr Size() = default;
  constexpr Size(float w, float h) : width(w), height(h) {}
  constexpr Size operator*(float s) const { return {width * s, height * s}; }
  constexpr bool operator==(const Size&) const = default;
};

// The size is expected to be non-negative and nothing normalises it: with a negative width maxX()
// falls below minX(), and containsPoint() is then false for every point.
struct Rect {
  Vec2 origin;
  Size size;
  constexpr Rect() = default;
  constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
  constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}
  constexpr float minX() const { return origin.x; }
  constexpr float maxX() const { return origin.x + size.width; }
  constexpr float minY() const { return origin.y; }
  constexpr float maxY() const { return origin.y + size.height; }
  constexpr float midX() const { return origin.x + size.width / 2; }
  constexpr float midY() const { return origin.y + size.height / 2; }
  // Edges count as inside.
  constexpr bool containsPoint(Vec2 p) const {
    return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY();
  }
  constexpr bool intersectsRect(const Rect& r) const {
    // Tests for a gap on either axis and negates it. The comparisons are strict, so touching
    // rectangles intersect: x ranges 0 to 10 and 10 to 20 leave no gap, because 10 < 10 is false.
    return !(maxX() < r.minX() || r.maxX() < minX() || maxY() < r.minY() || r.maxY() < minY());
  }
  // The smallest rectangle holding both.
  constexpr Rect unionWith(const Rect& r) const {
    // An empty rectangle still counts through its origin: a default Rect joined with (10, 10, 5,
    // 5) gives (0, 0, 15, 15). When accumulating bounds, start from the first real rectangle.
    const float x0 = minX() < r.minX() ? minX() : r.minX(), y0 = minY() < r.minY() ? minY() : r.minY();
    const float x1 = maxX() > r.maxX() ? maxX() : r.maxX(), y1 = maxY() > r.maxY() ? maxY() : r.maxY();
    return {x0, y0, x1 - x0, y1 - y0};
  }
  constexpr bool operator==(const Rect&) const = default;
};

struct Color3B {
  std::uint8_t r = 255, g = 255, b = 255;
  constexpr bool operator==(const Color3B&) const = default;
  static constexpr Color3B white() { return {255, 255, 255}; }
  static constexpr Color3B black() { return {0, 0, 0}; }
  static constexpr Color3B yellow() { return {255, 255, 0}; }
};

struct Color4B {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
  constexpr bool operator==(const Color4B&) const = default;
};

// Row-vector affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
  // These defaults form the identity, which identity() relies on.
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static constexpr AffineTransform identity() { return {}; }
  constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The transform that applies `this` first, then `parent`.
  constexpr AffineTransform then(const AffineTransform& parent) const {
    // Order matters: scaling by 2 and then moving by 10 in x takes (3, 0) to (16, 0), while moving
    // first gives tx = 10 * 2 = 20 and takes it to (26, 0).
    return {a * parent.a + b * parent.c, a * parent.b + b * parent.d,
            c * parent.a + d * parent.c, c * parent.b + d * parent.d,
            tx * parent.a + ty * parent.c + parent.tx, tx * parent.b + ty * parent.d + parent.ty};
  }
  // An inverse exists only while a*d - b*c is not zero; a scale of 0 on either axis has none.
  AffineTransform inverted() const;
  // Axis-aligned bounds of a rectangle after the transform.
  Rect applyToRect(const Rect& r) const;
};

}  // namespace engine
