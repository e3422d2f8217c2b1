/*
 * Takes finished pictures one at a time and turns them into loose PNG files, atlas sheets with
 * property lists, a manifest and a contact sheet. Each accepted picture leaves an entry with its
 * size and thumbnail, and its surface is also held as a frame for every defined atlas it names. An
 * atlas must therefore be defined before the first picture that names it, and finish comes last,
 * because packing needs the full set of frames. A failure prints a message and leaves ok_ false
 * for good, but the work goes on, so one run reports as many problems as it can.
 */
#include "registry.h"

#include "compact.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace artgen {

namespace fs = std::filesystem;

namespace {

constexpr int kThumb = 120;        // longest side of a contact-sheet thumbnail
constexpr int kSheetWidth = 2048;  // atlas sheets grow downwards within this width
constexpr int kPadding = 2;        // empty pixels around each frame, against bleeding when filtered

// The scale is capped at 1, so small pictures keep their size. A 1280x720 picture gets 120/1280 =
// 0.09375 and becomes 120x68; a 2000x4 strip would round to height 0 and is held at 1. The caller
// owns the returned surface.
cairo_surface_t* makeThumbnail(cairo_surface_t* src, int w, int h) {
  const double scale = std::min(1.0, double(kThumb) / std::max(w, h));
  const int tw = std::max(1, int(std::lround(w * scale)));
  const int th = std::max(1, int(std::lround(h * scale)));
  cairo_surface_t* t = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
  cairo_t* cr = cairo_create(t);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  return t;
}

// Quotes stay as they are, because the result is only placed in element text, not in attributes.
std::string xmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

Registry::Registry(std::string outDir) : outDir_(std::move(outDir)) {}

void Registry::defineAtlas(const std::string& id, AtlasInfo info) {
  atlasInfo_[id] = std::move(info);
  // Creates an empty frame list. Its presence is how add knows the id, and it makes finish write
  // the atlas even when no picture joins it.
  atlasFrames_[id];
}

bool Registry::writePng(cairo_surface_t* surface, const std::string& path) {
  const fs::path full = fs::path(outDir_) / path;
  std::error_code ec;
  // An error here is not examined, since a missing folder makes the write below fail and be
  // reported.
  fs::create_directories(full.parent_path(), ec);
  cairo_surface_flush(surface);
  if (cairo_surface_write_to_png(surface, full.string().c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "artgen: cannot write %s\n", full.string().c_str());
    ok_ = false;
    return false;
  }
  return true;
}

void Registry::add(const std::string& path, std::unique_ptr<Canvas> picture,
                   const std::vector<std::string>& atlases) {
  cairo_surface_t* s = picture->surface();
  writePng(s, path);
  entries_.push_back({path, picture->width(), picture->height(), atlases,
                      makeThumbnail(s, picture->width(), picture->height())});
  for (const std::string& id : atlases) {
    auto it = atlasFrames_.find(id);
    if (it == atlasFrames_.end()) {
      std::fprintf(stderr, "artgen: %s names the unknown atlas %s\n", path.c_str(), id.c_str());
      ok_ = false;
      // An unknown id is skipped alone; the picture still joins the other atlases it names.
      continue;
    }
    // The extra reference keeps the pixels alive after the Canvas is destroyed at the end of this
    // call; finish drops it.
    it->second.push_back({path, cairo_surface_reference(s)});
  }
}

bool Registry::writeFile(const std::string& dir, const std::string& path, const std::string& bytes) {
  const fs::path full = fs::path(dir) / path;
  std::error_code ec;
  fs::create_directories(full.parent_path(), ec);
  std::ofstream out(full, std::ios::binary);
  out << bytes;
  // Empty bytes count as a failure too, as no PNG is empty; this catches a picture whose encoding
  // produced nothing.
  if (!out || bytes.empty()) {
    std::fprintf(stderr, "artgen: cannot write %s\n", full.string().c_str());
    ok_ = false;
    return false;
  }
  return true;
}

void Registry::addCompact(const std::string& path, std::unique_ptr<Canvas> picture) {
  cairo_surface_t* s = picture->surface();
  cairo_surface_flush(s);
  if (!referenceDir_.empty()) {
    std::string png;
    // Cairo hands over the PNG in pieces, so each is appended. The lambda captures nothing, as it
    // must to convert to a C callback, and reaches the string through closure.
    const auto write = [](void* closure, const unsigned char* data, unsigned int length) {
      static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
      return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_write_to_png_stream(s, write, &png);
    writeFile(referenceDir_, path, png);
  }
  const CompactPicture compact = compactPicture(s);
  // Returns before an entry is made, so such a picture is missing from the manifest and contact
  // sheet, though its reference copy may already be written.
  if (!compact.sheet) {
    std::fprintf(stderr, "artgen: no compact form of %s draws it the same\n", path.c_str());
    ok_ = false;
    return;
  }
  if (std::getenv("ARTGEN_REPORT"))
    std::printf("%s: %dx%d sheet, %d pieces, largest difference %d\n", path.c_str(),
                cairo_image_surface_get_width(compact.sheet), cairo_image_surface_get_height(compact.sheet),
                compact.pieces, compact.maxError);
  writeFile(outDir_, path, pngWithForm(compact.sheet, compact.form));
  cairo_surface_destroy(compact.sheet);
  entries_.push_back(
      {path, picture->width(), picture->height(), {}, makeThumbnail(s, picture->width(), picture->height())});
}

bool Registry::writeAtlas(const std::string& id, std::vector<Frame>& frames) {
  // Shelf packing, tallest first; ties broken by path so the layout never depends on call order.
  std::vector<Frame*> order;
  // The pointers let the sorted pass store x and y in the frames themselves, so frames must not
  // grow while they are in use.
  for (Frame& f : frames) order.push_back(&f);
  std::sort(order.begin(), order.end(), [](const Frame* a, const Frame* b) {
    const int ha = cairo_image_surface_get_height(a->surface);
    const int hb = cairo_image_surface_get_height(b->surface);
    return ha != hb ? ha > hb : a->path < b->path;
  });
  int x = kPadding, y = kPadding, shelf = 0, usedWidth = 0;
  for (Frame* f : order) {
    const int w = cairo_image_surface_get_width(f->surface);
    const int h = cairo_image_surface_get_height(f->surface);
    // Starts a new shelf below the tallest frame of the current one. Frames of 1000x300, 1000x200
    // and 100x50 land at (2,2), (1004,2) and, as 2006 + 100 + 2 exceeds 2048, at (2,304); the
    // sheet is then 2006x356.
    if (x + w + kPadding > kSheetWidth) {
      x = kPadding;
      y += shelf + kPadding;
      shelf = 0;
    }
    f->x = x;
    f->y = y;
    x += w + kPadding;
    shelf = std::max(shelf, h);
    // x already includes the padding to the right of the frame, so this is a full sheet width.
    usedWidth = std::max(usedWidth, x);
  }
  // An atlas without frames still gets a valid 1x4 sheet.
  const int sheetW = std::max(usedWidth, 1), sheetH = std::max(y + shelf + kPadding, 1);
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sheetW, sheetH);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  for (const Frame& f : frames) {
    cairo_set_source_surface(cr, f.surface, f.x, f.y);
    // The rectangle limits the copy to this frame. With the SOURCE operator a full paint would
    // also clear the frames drawn before it.
    cairo_rectangle(cr, f.x, f.y, cairo_image_surface_get_width(f.surface),
                    cairo_image_surface_get_height(f.surface));
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  const AtlasInfo& info = atlasInfo_[id];
  const bool sheetOk = writePng(sheet, info.sheet);
  cairo_surface_destroy(sheet);

  // Frames are written in path order so the property list is the same on every run.
  std::vector<const Frame*> byName;
  for (const Frame& f : frames) byName.push_back(&f);
  std::sort(byName.begin(), byName.end(),
            [](const Frame* a, const Frame* b) { return a->path < b->path; });
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
      << "  <key>texture</key><string>" << xmlEscape(info.sheet) << "</string>\n"
      << "  <key>frames</key>\n  <dict>\n";
  for (const Frame* f : byName) {
    xml << "    <key>" << xmlEscape(f->path) << "</key>\n    <dict>"
        << "<key>x</key><integer>" << f->x << "</integer>"
        << "<key>y</key><integer>" << f->y << "</integer>"
        << "<key>w</key><integer>" << cairo_image_surface_get_width(f->surface) << "</integer>"
        << "<key>h</key><integer>" << cairo_image_surface_get_height(f->surface) << "</integer>"
        << "</dict>\n";
  }
  xml << "  </dict>\n</dict></plist>\n";
  const fs::path plistPath = fs::path(outDir_) / info.plist;
  std::error_code ec;
  fs::create_directories(plistPath.parent_path(), ec);
  std::ofstream out(plistPath, std::ios::binary);
  out << xml.str();
  if (!out || !sheetOk) {
    std::fprintf(stderr, "artgen: cannot write atlas %s\n", info.plist.c_str());
    return false;
  }
  return true;
}

// The file is opened without creating its folder, so outDir_ must exist by now; writing the
// pictures and atlases creates it.
bool Registry::writeManifest() {
  // One line per picture: path, width, height and the atlases that carry it ("-" for none).
  std::ofstream out(fs::path(outDir_) / "art-manifest.txt", std::ios::binary);
  std::vector<const Entry*> sorted;
  for (const Entry& e : entries_) sorted.push_back(&e);
  std::sort(sorted.begin(), sorted.end(),
            [](const Entry* a, const Entry* b) { return a->path < b->path; });
  for (const Entry* e : sorted) {
    std::string atlases;
    // The last column lists the property list paths, not the ids, joined by commas.
    for (const std::string& id : e->atlases)
      atlases += (atlases.empty() ? "" : ",") + atlasInfo_[id].plist;
    out << e->path << '\t' << e->width << '\t' << e->height << '\t'
        << (atlases.empty() ? "-" : atlases) << '\n';
  }
  // Atlases follow the pictures in id order, marked by a zero size and the word "atlas".
  for (const auto& [id, info] : atlasInfo_) out << info.plist << "\t0\t0\tatlas\n";
  return bool(out);
}

bool Registry::writeContactSheet() {
  constexpr int cellW = 150, cellH = 168, columns = 16, margin = 20, titleH = 70;
  // Rounds up, so 33 pictures take (33 + 15) / 16 = 3 rows. Cells follow the order in which
  // pictures were added, unlike the sorted manifest.
  const int rows = int((entries_.size() + columns - 1) / columns);
  Canvas sheet(margin * 2 + cellW * columns, titleH + margin + cellH * rows);
  cairo_t* cr = sheet.cr();
  setColour(cr, palette::cream);
  cairo_paint(cr);
  text(cr, "Velmora art: " + std::to_string(entries_.size()) + " pictures", 34, margin, titleH / 2.0,
       Align::Left, palette::ink);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const double cx = margin + (i % columns) * cellW, cy = titleH + (i / columns) * cellH;
    // A checkerboard behind each thumbnail shows where a picture is transparent.
    for (int ty = 0; ty < kThumb / 10; ++ty)
      for (int tx = 0; tx < kThumb / 10; ++tx) {
        setColour(cr, (tx + ty) % 2 ? hex(0xeadfcf) : hex(0xf7efe3));
        cairo_rectangle(cr, cx + 15 + tx * 10, cy + 4 + ty * 10, 10, 10);
        cairo_fill(cr);
      }
    const int tw = cairo_image_surface_get_width(e.thumbnail);
    const int th = cairo_image_surface_get_height(e.thumbnail);
    // Centres the thumbnail on its 120-pixel checkerboard: one of 120x68 moves down by 26.
    cairo_set_source_surface(cr, e.thumbnail, cx + 15 + (kThumb - tw) / 2, cy + 4 + (kThumb - th) / 2);
    cairo_paint(cr);
    std::string label = e.path.rfind("csb2/", 0) == 0 ? e.path.substr(5) : e.path;
    // The label shrinks in half steps until it fits 144 pixels, and stops at size 7 even if it is
    // still wider.
    double size = 13;
    while (size > 7 && textWidth(cr, label, size) > cellW - 6) size -= 0.5;
    text(cr, label, size, cx + cellW / 2.0, cy + kThumb + 14, Align::Centre, palette::ink);
    const std::string dims = std::to_string(e.width) + "x" + std::to_string(e.height) +
                             (e.atlases.empty() ? "" : "  [atlas]");
    text(cr, dims, 10, cx + cellW / 2.0, cy + kThumb + 30, Align::Centre, hex(0x9a7a6a));
  }
  if (!writePng(sheet.surface(), "contact-sheet.png")) return false;
  // A reduced copy for the documentation, small enough to keep in the repository.
  const int sw = sheet.width() * 2 / 5, sh = sheet.height() * 2 / 5;
  Canvas small(sw, sh);
  // Each axis has its own ratio because the reduced sizes are cut to whole pixels: 594 high
  // becomes 237, not 237.6, and the picture must still fill the canvas exactly.
  cairo_scale(small.cr(), double(sw) / sheet.width(), double(sh) / sheet.height());
  cairo_set_source_surface(small.cr(), sheet.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(small.cr()), CAIRO_FILTER_GOOD);
  cairo_paint(small.cr());
  return writePng(small.surface(), "contact-sheet-small.png");
}

// Call once, after the last picture: frames and entries are emptied here, so a second call would
// overwrite the sheets and lists with empty ones. The result also covers failures from earlier add
// and addCompact calls.
bool Registry::finish() {
  for (auto& [id, frames] : atlasFrames_) {
    if (!writeAtlas(id, frames)) ok_ = false;
    // Released only after writeAtlas, which reads the surfaces both for the sheet and for the
    // sizes in the property list.
    for (Frame& f : frames) cairo_surface_destroy(f.surface);
    frames.clear();
  }
  if (!writeManifest()) ok_ = false;
  if (!writeContactSheet()) ok_ = false;
  // The contact sheet draws from these thumbnails, so they must last until it is written.
  for (Entry& e : entries_) cairo_surface_destroy(e.thumbnail);
  entries_.clear();
  return ok_;
}

}  // namespace artgen
