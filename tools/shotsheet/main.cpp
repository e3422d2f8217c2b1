// shotsheet OUT.png HEIGHT PICTURE...: every picture reduced to HEIGHT pixels tall, in one row,
// each labelled with its file name, on a neutral background. Used for the contact sheets of
// screenshots kept in docs/screens (the full-size screenshots stay out of the repository).
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kGap = 12;
constexpr int kLabel = 22;

// Holds a loaded picture; its surface is released by the drawing loop in main, right after it is
// painted.
struct Picture {
  cairo_surface_t* surface;
  std::string label;
  double scale;
};

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Works in two passes, since the sheet's width is known only once every picture is loaded. Exit
// codes: 1 bad usage, 2 unreadable picture, 3 sheet not written.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: shotsheet OUT.png HEIGHT PICTURE...\n");
    return 1;
  }
  const int height = std::atoi(argv[2]);
  // atoi gives 0 for text that is not a number, so this rejects that too.
  if (height <= 0) {
    std::fprintf(stderr, "shotsheet: HEIGHT must be a positive number\n");
    return 1;
  }
  std::vector<Picture> pictures;
  int width = kGap;
  for (int i = 3; i < argc; ++i) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(argv[i]);
    // Cairo reports a failed load through the surface's status, not a null pointer.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "shotsheet: cannot read %s\n", argv[i]);
      return 2;
    }
    const double scale = double(height) / cairo_image_surface_get_height(s);
    pictures.push_back({s, baseName(argv[i]), scale});
    // At height 256 a 768x1024 picture has scale 0.25 and adds 192 plus the gap of 12.
    width += int(cairo_image_surface_get_width(s) * scale + 0.5) + kGap;
  }
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height + 2 * kGap + kLabel);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.23, 0.2, 0.19);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 14);
  double x = kGap;
  for (Picture& p : pictures) {
    // Saving and restoring keeps this picture's offset and scale from affecting its label and the
    // next picture.
    cairo_save(cr);
    cairo_translate(cr, x, kGap);
    cairo_scale(cr, p.scale, p.scale);
    cairo_set_source_surface(cr, p.surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 1, 0.96, 0.88);
    // This is the text baseline; the 4 pixels below it leave room for descenders.
    cairo_move_to(cr, x, kGap + height + kLabel - 4);
    cairo_show_text(cr, p.label.c_str());
    x += cairo_image_surface_get_width(p.surface) * p.scale + kGap;
    cairo_surface_destroy(p.surface);
  }
  cairo_destroy(cr);
  const cairo_status_t written = cairo_surface_write_to_png(sheet, argv[1]);
  cairo_surface_destroy(sheet);
  if (written != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "shotsheet: cannot write %s\n", argv[1]);
    return 3;
  }
  return 0;
}
