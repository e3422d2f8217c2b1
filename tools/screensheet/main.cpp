// screensheet OUT.png HEIGHT ROW... : a contact sheet of screenshots, one row per ROW argument.
// A ROW is "label:file1,file2,..."; every picture is scaled to HEIGHT pixels high keeping its
// shape, so the screen shapes of a row can be compared side by side. Each picture is captioned
// with its file name's last part (for "title-768x1024.png": "768x1024") and each row with its label.
// Exit codes: 0 written; 1 bad usage or an unreadable picture; 2 the sheet could not be written.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kGap = 12;
constexpr int kCaption = 22;
constexpr int kRowTitle = 26;

struct Row {
  std::string label;
  std::vector<std::string> files;
};

std::vector<std::string> split(const std::string& s, char by) {
  std::vector<std::string> out;
  std::string part;
  for (char c : s) {
    if (c == by) {
      if (!part.empty()) out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(part);
  return out;
}

// "docs/x/title-768x1024.png" -> "768x1024"
std::string captionOf(const std::string& file) {
  std::string name = file.substr(file.find_last_of('/') + 1);
  if (auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  if (auto dash = name.rfind('-'); dash != std::string::npos) name = name.substr(dash + 1);
  return name;
}

void text(cairo_t* cr, const std::string& s, double x, double y, double size) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, s.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: screensheet OUT.png HEIGHT label:file1,file2,... [...]\n");
    return 1;
  }
  const int height = std::atoi(argv[2]);
  if (height < 16) {
    std::fprintf(stderr, "screensheet: bad height %s\n", argv[2]);
    return 1;
  }
  std::vector<Row> rows;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto colon = arg.find(':');
    if (colon == std::string::npos) {
      std::fprintf(stderr, "screensheet: a row is label:files, not %s\n", argv[i]);
      return 1;
    }
    rows.push_back({arg.substr(0, colon), split(arg.substr(colon + 1), ',')});
  }

  // Load every picture first, to size the sheet.
  std::vector<std::vector<cairo_surface_t*>> pictures;
  int sheetWidth = 0;
  for (const Row& row : rows) {
    std::vector<cairo_surface_t*> loaded;
    int width = kGap;
    for (const std::string& file : row.files) {
      cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
      if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "screensheet: cannot read %s\n", file.c_str());
        return 1;
      }
      loaded.push_back(s);
      width += int(double(cairo_image_surface_get_width(s)) * height / cairo_image_surface_get_height(s)) + kGap;
    }
    sheetWidth = std::max(sheetWidth, width);
    pictures.push_back(loaded);
  }
  const int rowHeight = kRowTitle + height + kCaption + kGap;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sheetWidth, kGap + rowHeight * int(rows.size()));
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.96, 0.94, 0.90);
  cairo_paint(cr);

  for (std::size_t r = 0; r < rows.size(); ++r) {
    const double top = kGap + double(r) * rowHeight;
    cairo_set_source_rgb(cr, 0.35, 0.23, 0.18);
    text(cr, rows[r].label, kGap, top + kRowTitle - 8, 18);
    double x = kGap;
    for (std::size_t i = 0; i < pictures[r].size(); ++i) {
      cairo_surface_t* s = pictures[r][i];
      const double scale = double(height) / cairo_image_surface_get_height(s);
      const double w = cairo_image_surface_get_width(s) * scale;
      cairo_save(cr);
      cairo_translate(cr, x, top + kRowTitle);
      cairo_scale(cr, scale, scale);
      cairo_set_source_surface(cr, s, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_paint(cr);
      cairo_restore(cr);
      cairo_set_source_rgb(cr, 0.35, 0.23, 0.18);
      text(cr, captionOf(rows[r].files[i]), x, top + kRowTitle + height + kCaption - 6, 14);
      x += w + kGap;
      cairo_surface_destroy(s);
    }
  }
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(sheet, argv[1]) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(sheet);
  if (!ok) {
    std::fprintf(stderr, "screensheet: cannot write %s\n", argv[1]);
    return 2;
  }
  return 0;
}
