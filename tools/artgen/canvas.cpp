/*
 * Draws shapes, buttons and text with Cairo into an in-memory image. A Canvas owns the surface and
 * its context, and the free functions work on a context they are given. Some only add a path for
 * the caller to paint, while others, such as buttonBody and text, paint it themselves. The font is
 * shared by the whole process: loadFont has to succeed before anything is measured or written, and
 * closeFont releases it.
 */
#include "canvas.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

namespace artgen {

namespace {
// Null until loadFont sets them. Each depends on the one above it, so closeFont releases them from
// the bottom up.
FT_Library ftLibrary = nullptr;
FT_Face ftFace = nullptr;
cairo_font_face_t* fontFace = nullptr;
}  // namespace

// Returns a at t = 0 and b at t = 1, without clamping: from 0.2 to 0.8, t = 0.25 gives 0.35.
Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb lighter(Rgb c, double t) { return mix(c, palette::white, t); }
Rgb darker(Rgb c, double t) { return mix(c, hex(0x3a2018), t); }

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void setColour(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Limits the radius to half the shorter side so opposite corners cannot overlap: 100 by 40 with
  // r = 30 uses 20.
  r = std::min(r, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
  // The scale turns a unit circle into the ellipse, so neither radius may be zero. It is undone
  // before any stroke, which keeps the line width even.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr);
  cairo_restore(cr);
}

void fillAndStroke(cairo_t* cr, Rgb fill, double line, Rgb stroke) {
  setColour(cr, fill);
  if (line > 0) {
    // Filling normally consumes the path; preserving it leaves the outline for the stroke.
    cairo_fill_preserve(cr);
    setColour(cr, stroke);
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
}

void setVerticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, p);
  // The context keeps its own reference, so the gradient stays in use after this release.
  cairo_pattern_destroy(p);
}

void buttonBody(cairo_t* cr, double x, double y, double w, double h, double r, Rgb base) {
  const double line = std::max(2.0, h * 0.06);
  // A darker lip under the body reads as a pressable button.
  roundedRect(cr, x + line / 2, y + line / 2 + h * 0.08, w - line, h - line - h * 0.08, r);
  setColour(cr, darker(base, 0.35));
  cairo_fill(cr);
  // The inset of half a line keeps the stroke inside the box. With h = 100 the line is 6, this
  // body ends at y + 87 and the lip at y + 97.
  roundedRect(cr, x + line / 2, y + line / 2, w - line, h - line - h * 0.1, r);
  setVerticalGradient(cr, y, y + h * 0.9, lighter(base, 0.25), base);
  cairo_fill_preserve(cr);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, line);
  cairo_stroke(cr);
  roundedRect(cr, x + w * 0.12, y + h * 0.12, w * 0.76, h * 0.2, h * 0.1);
  setColour(cr, palette::white, 0.45);
  cairo_fill(cr);
}

void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double turn) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < points * 2; ++i) {
    // Steps half a point at a time, starting straight up: five points give ten corners, 36 degrees
    // apart.
    const double a = turn - M_PI / 2 + i * M_PI / points;
    const double rr = (i % 2 == 0) ? outer : inner;
    cairo_line_to(cr, cx + std::cos(a) * rr, cy + std::sin(a) * rr);
  }
  cairo_close_path(cr);
}

void heart(cairo_t* cr, double cx, double cy, double s) {
  cairo_new_sub_path(cr);
  cairo_move_to(cr, cx, cy + s * 0.9);
  cairo_curve_to(cr, cx - s * 1.3, cy + s * 0.1, cx - s * 0.8, cy - s * 0.9, cx, cy - s * 0.35);
  cairo_curve_to(cr, cx + s * 0.8, cy - s * 0.9, cx + s * 1.3, cy + s * 0.1, cx, cy + s * 0.9);
  cairo_close_path(cr);
}

void pawPrint(cairo_t* cr, double cx, double cy, double s) {
  ellipsePath(cr, cx, cy + s * 0.25, s * 0.55, s * 0.45);
  const double toes[4][2] = {{-0.62, -0.25}, {-0.22, -0.62}, {0.22, -0.62}, {0.62, -0.25}};
  for (const auto& t : toes) ellipsePath(cr, cx + t[0] * s, cy + t[1] * s, s * 0.2, s * 0.25);
}

bool loadFont(const std::string& path) {
  // A failure further on leaves the library open for closeFont to release.
  if (FT_Init_FreeType(&ftLibrary) != 0) return false;
  if (FT_New_Face(ftLibrary, path.c_str(), 0, &ftFace) != 0) return false;
  fontFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
  return fontFace != nullptr;
}

void closeFont() {
  if (fontFace) cairo_font_face_destroy(fontFace);
  if (ftFace) FT_Done_Face(ftFace);
  if (ftLibrary) FT_Done_FreeType(ftLibrary);
  fontFace = nullptr;
  ftFace = nullptr;
  ftLibrary = nullptr;
}

namespace {
// Measuring and drawing both come through here, so their widths agree.
void selectFont(cairo_t* cr, double size) {
  cairo_set_font_face(cr, fontFace);
  cairo_set_font_size(cr, size);
  // Unhinted outlines keep the rendering independent of any hinting preference on the machine.
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
}
}  // namespace

double textWidth(cairo_t* cr, const std::string& utf8, double size) {
  selectFont(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, utf8.c_str(), &e);
  return e.x_advance;
}

void text(cairo_t* cr, const std::string& utf8, double size, double x, double y, Align align,
          Rgb fill, double outline, Rgb outlineColour) {
  cairo_save(cr);
  selectFont(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, utf8.c_str(), &e);
  double left = x;
  if (align == Align::Centre) left = x - e.x_advance / 2;
  if (align == Align::Right) left = x - e.x_advance;
  // Centres the ink on y: a bearing of -20 and a height of 24 put the baseline at y + 8.
  const double baseline = y - (e.y_bearing + e.height / 2);
  cairo_move_to(cr, left, baseline);
  cairo_text_path(cr, utf8.c_str());
  if (outline > 0) {
    setColour(cr, outlineColour);
    // Doubled because the fill covers the inner half of the stroke: an outline of 3 is drawn 6
    // wide.
    cairo_set_line_width(cr, outline * 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
  }
  setColour(cr, fill);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace artgen
