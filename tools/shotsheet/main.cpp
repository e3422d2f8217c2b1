// shotsheet: lays PNG screenshots side by side, each scaled to the same height, into one sheet.
//
//   shotsheet <out.png> <height> <in.png> [<in.png> ...]
//
// Screens of different shapes keep their proportions, so a tall phone and a 3:4 tablet can be
// compared on one sheet. Exit codes: 0 done, 1 bad arguments, 2 an input or the output failed.
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kGap = 12;

struct Shot {
  cairo_surface_t* surface;
  double scale;
  int width;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: shotsheet <out.png> <height> <in.png> [<in.png> ...]\n");
    return 1;
  }
  const int height = std::atoi(argv[2]);
  if (height <= 0 || height > 4096) {
    std::fprintf(stderr, "shotsheet: the height must be 1 ... 4096\n");
    return 1;
  }
  std::vector<Shot> shots;
  int width = kGap;
  for (int i = 3; i < argc; ++i) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(argv[i]);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_height(s) <= 0) {
      std::fprintf(stderr, "shotsheet: cannot read %s\n", argv[i]);
      cairo_surface_destroy(s);
      return 2;
    }
    const double scale = double(height) / cairo_image_surface_get_height(s);
    const int w = int(cairo_image_surface_get_width(s) * scale + 0.5);
    shots.push_back({s, scale, w});
    width += w + kGap;
  }
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height + 2 * kGap);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.16, 0.13, 0.12);
  cairo_paint(cr);
  int x = kGap;
  for (const Shot& shot : shots) {
    cairo_save(cr);
    cairo_translate(cr, x, kGap);
    cairo_scale(cr, shot.scale, shot.scale);
    cairo_set_source_surface(cr, shot.surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    x += shot.width + kGap;
    cairo_surface_destroy(shot.surface);
  }
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(sheet, argv[1]) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(sheet);
  if (!ok) std::fprintf(stderr, "shotsheet: cannot write %s\n", argv[1]);
  return ok ? 0 : 2;
}
