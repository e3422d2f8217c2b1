// Drawing helpers shared by every picture generator: a picture record, the warm palette, rounded
// shapes and text in the rounded font. All drawing goes through cairo on ARGB32 surfaces.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

namespace artgen {

struct Rgb {
  double r, g, b;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// Builds a colour from 0xRRGGBB.
constexpr Rgb hex(unsigned v) {
  return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}
Rgb mix(Rgb a, Rgb b, double t);
Rgb lighter(Rgb c, double t);
Rgb darker(Rgb c, double t);

namespace palette {
inline constexpr Rgb ink = hex(0x5a3a2e);       // outlines: warm dark brown, never black
inline constexpr Rgb cream = hex(0xfff4e0);
inline constexpr Rgb peach = hex(0xffc9a8);
inline constexpr Rgb coral = hex(0xff8a6b);
inline constexpr Rgb honey = hex(0xffc94d);
inline constexpr Rgb leaf = hex(0x8cc866);
inline constexpr Rgb grass = hex(0xb5dd8a);
inline constexpr Rgb sky = hex(0x9fd8f0);
inline constexpr Rgb berry = hex(0xe8678a);
inline constexpr Rgb plum = hex(0x9b7bc8);
inline constexpr Rgb soil = hex(0xb07a52);
inline constexpr Rgb white = hex(0xffffff);
inline constexpr Rgb pink = hex(0xffa6b8);
}  // namespace palette

// One picture being drawn: its content path (from the content root) and its surface.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

void setColour(cairo_t* cr, Rgb c, double alpha = 1.0);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry);
// Fills the current path with `fill`, then strokes it with the ink colour at `line` width.
void fillAndStroke(cairo_t* cr, Rgb fill, double line, Rgb stroke = palette::ink);
// A vertical two-colour gradient over [y0, y1] as the source.
void setVerticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom);
// A rounded, glossy button body with an outline and a light band on top.
void buttonBody(cairo_t* cr, double x, double y, double w, double h, double r, Rgb base);
void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double turn);
void heart(cairo_t* cr, double cx, double cy, double size);
void pawPrint(cairo_t* cr, double cx, double cy, double size);

enum class Align { Left, Centre, Right };

// Text in the rounded font: the font file is loaded once by loadFont before any text is drawn.
bool loadFont(const std::string& path);
void closeFont();
// Draws UTF-8 text with its baseline centred vertically around y (the box's middle), an outline of
// `outline` width in `outlineColour` first when outline > 0.
void text(cairo_t* cr, const std::string& utf8, double size, double x, double y, Align align,
          Rgb fill, double outline = 0, Rgb outlineColour = palette::ink);
double textWidth(cairo_t* cr, const std::string& utf8, double size);

}  // namespace artgen
