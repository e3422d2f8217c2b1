#include "compact.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

namespace artgen {

namespace {

// Pixels in cairo's premultiplied ARGB32, read with coordinates clamped to the picture (as a GPU
// samples at a texture's edge).
struct Image {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t at(int x, int y) const {
    return px[std::size_t(std::clamp(y, 0, h - 1)) * w + std::size_t(std::clamp(x, 0, w - 1))];
  }
};

Image readSurface(cairo_surface_t* s) {
  cairo_surface_flush(s);
  Image img;
  img.w = cairo_image_surface_get_width(s);
  img.h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  img.px.resize(std::size_t(img.w) * img.h);
  for (int y = 0; y < img.h; ++y)
    std::memcpy(&img.px[std::size_t(y) * img.w], data + std::size_t(y) * stride, std::size_t(img.w) * 4);
  return img;
}

cairo_surface_t* makeSurface(const Image& img) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.w, img.h);
  cairo_surface_flush(s);
  const int stride = cairo_image_surface_get_stride(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < img.h; ++y)
    std::memcpy(data + std::size_t(y) * stride, &img.px[std::size_t(y) * img.w], std::size_t(img.w) * 4);
  cairo_surface_mark_dirty(s);
  return s;
}

// A block of the sheet: its pixels with the one-pixel border, and where the pieces read it.
struct Block {
  int w = 0, h = 0;  // with the border
  std::vector<std::uint32_t> px;
  int x = 0, y = 0;  // placed in the sheet
};

struct Piece {
  std::size_t block;
  int sx, sy, sw, sh;  // the source: inside the block's border, once the block is placed
  int tx, ty, tw, th;  // the target in the drawn picture
};

class Builder {
 public:
  // Adds a block (stored once however often it is used) and a piece that reads its inside.
  void add(Block b, int tx, int ty, int tw, int th) {
    const auto key = std::make_pair(std::make_pair(b.w, b.h), b.px);
    auto [it, fresh] = index_.emplace(key, blocks_.size());
    if (fresh) blocks_.push_back(std::move(b));
    const Block& stored = blocks_[it->second];
    pieces_.push_back({it->second, 0, 0, stored.w - 2, stored.h - 2, tx, ty, tw, th});
  }

  // Packs the blocks in shelves (tallest first, then in order of their first use), at the width
  // that gives the smallest sheet.
  Image pack() {
    std::vector<std::size_t> order(blocks_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return blocks_[a].h > blocks_[b].h; });
    int widest = 1;
    for (const Block& b : blocks_) widest = std::max(widest, b.w);
    // The squarest of the packings within half as much again as the smallest area (a GPU may take
    // no side over 2048).
    std::vector<std::pair<long, int>> tried;  // (area, width)
    for (int width = widest; width <= 4096; width += widest) {
      int usedW = 0, usedH = 0;
      shelve(order, width, usedW, usedH);
      tried.push_back({long(usedW) * usedH, width});
    }
    long smallest = tried.front().first;
    for (const auto& t : tried) smallest = std::min(smallest, t.first);
    int bestWidth = 0, bestSide = 0;
    for (const auto& [area, width] : tried) {
      if (area * 2 > smallest * 3) continue;
      int usedW = 0, usedH = 0;
      shelve(order, width, usedW, usedH);
      const int side = std::max(usedW, usedH);
      if (bestWidth == 0 || side < bestSide) {
        bestWidth = width;
        bestSide = side;
      }
    }
    Image sheet;
    shelve(order, bestWidth, sheet.w, sheet.h);
    sheet.px.assign(std::size_t(sheet.w) * sheet.h, 0);
    for (const Block& b : blocks_)
      for (int y = 0; y < b.h; ++y)
        std::copy_n(&b.px[std::size_t(y) * b.w], b.w, &sheet.px[std::size_t(b.y + y) * sheet.w + b.x]);
    for (Piece& p : pieces_) {
      p.sx = blocks_[p.block].x + 1;
      p.sy = blocks_[p.block].y + 1;
    }
    return sheet;
  }

  const std::vector<Piece>& pieces() const { return pieces_; }

 private:
  void shelve(const std::vector<std::size_t>& order, int width, int& usedW, int& usedH) {
    int x = 0, y = 0, shelf = 0;
    usedW = usedH = 0;
    for (std::size_t i : order) {
      Block& b = blocks_[i];
      if (x + b.w > width) {
        x = 0;
        y += shelf;
        shelf = 0;
      }
      b.x = x;
      b.y = y;
      x += b.w;
      shelf = std::max(shelf, b.h);
      usedW = std::max(usedW, x);
      usedH = std::max(usedH, y + shelf);
    }
  }

  std::map<std::pair<std::pair<int, int>, std::vector<std::uint32_t>>, std::size_t> index_;
  std::vector<Block> blocks_;
  std::vector<Piece> pieces_;
};

std::string formText(int w, int h, const std::vector<Piece>& pieces) {
  std::ostringstream out;
  out << "size " << w << ' ' << h << '\n';
  for (const Piece& p : pieces) {
    out << "piece " << p.sx << ' ' << p.sy << ' ' << p.sw << ' ' << p.sh << ' ' << p.tx << ' ' << p.ty << ' '
        << p.tw << ' ' << p.th << '\n';
  }
  return out.str();
}

// One channel (shift 0, 8, 16, 24) of a premultiplied pixel.
int channel(std::uint32_t p, int shift) { return int((p >> shift) & 0xff); }

// Draws the pieces the way a GPU does at one pixel per drawn pixel: each target pixel's centre
// mapped into the source and read with bilinear filtering (the sheet's own neighbours around the
// source, clamped at the sheet's edge). Returns the largest difference per channel from `full`.
int composeAndCompare(const Image& sheet, const std::vector<Piece>& pieces, const Image& full) {
  Image drawn;
  drawn.w = full.w;
  drawn.h = full.h;
  drawn.px.assign(full.px.size(), 0);
  for (const Piece& p : pieces) {
    for (int ty = 0; ty < p.th; ++ty)
      for (int tx = 0; tx < p.tw; ++tx) {
        const double u = p.sx + (tx + 0.5) * p.sw / p.tw - 0.5, v = p.sy + (ty + 0.5) * p.sh / p.th - 0.5;
        const int u0 = int(std::floor(u)), v0 = int(std::floor(v));
        const double fu = u - u0, fv = v - v0;
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          const double top =
              channel(sheet.at(u0, v0), shift) * (1 - fu) + channel(sheet.at(u0 + 1, v0), shift) * fu;
          const double bottom =
              channel(sheet.at(u0, v0 + 1), shift) * (1 - fu) + channel(sheet.at(u0 + 1, v0 + 1), shift) * fu;
          const int value = int(std::lround(top * (1 - fv) + bottom * fv));
          out |= std::uint32_t(std::clamp(value, 0, 255)) << shift;
        }
        drawn.px[std::size_t(p.ty + ty) * drawn.w + (p.tx + tx)] = out;
      }
  }
  int maxError = 0;
  for (std::size_t i = 0; i < full.px.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      maxError = std::max(maxError, std::abs(channel(full.px[i], shift) - channel(drawn.px[i], shift)));
  return maxError;
}

// The two most common colours of each row (of equal counts the smaller value first); the second
// is the first again in a row of one colour.
std::array<std::vector<std::uint32_t>, 2> rowColours(const Image& img) {
  std::array<std::vector<std::uint32_t>, 2> out{std::vector<std::uint32_t>(img.h),
                                                std::vector<std::uint32_t>(img.h)};
  std::vector<std::uint32_t> row(img.w);
  for (int y = 0; y < img.h; ++y) {
    std::copy_n(&img.px[std::size_t(y) * img.w], img.w, row.begin());
    std::sort(row.begin(), row.end());
    std::vector<std::pair<int, std::uint32_t>> counts;  // (−count, colour)
    for (int i = 0; i < img.w;) {
      int j = i;
      while (j < img.w && row[j] == row[i]) ++j;
      counts.push_back({-(j - i), row[i]});
      i = j;
    }
    std::sort(counts.begin(), counts.end());
    out[0][y] = counts[0].second;
    out[1][y] = counts.size() > 1 ? counts[1].second : counts[0].second;
  }
  return out;
}

constexpr int kTallestStrip = 256;

enum class Kind { Transparent, Flat, Strip, Detail };

struct CellForm {
  Kind kind;
  std::uint32_t colour = 0;  // of a flat cell; of a strip, which of the row's colours
  bool operator==(const CellForm&) const = default;
};

CompactPicture cellForm(const Image& full, int kCell) {
  const std::array<std::vector<std::uint32_t>, 2> rows = rowColours(full);
  const int columns = (full.w + kCell - 1) / kCell, bands = (full.h + kCell - 1) / kCell;
  std::vector<CellForm> cells(std::size_t(columns) * bands);
  for (int cy = 0; cy < bands; ++cy)
    for (int cx = 0; cx < columns; ++cx) {
      // The cell with the ring of pixels around it, inside the picture.
      const int x0 = std::max(cx * kCell - 1, 0), x1 = std::min((cx + 1) * kCell + 1, full.w);
      const int y0 = std::max(cy * kCell - 1, 0), y1 = std::min((cy + 1) * kCell + 1, full.h);
      const std::uint32_t first = full.at(x0, y0);
      bool flat = true, strip[2] = {true, true};
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const std::uint32_t p = full.px[std::size_t(y) * full.w + x];
          flat = flat && p == first;
          for (int k = 0; k < 2; ++k) strip[k] = strip[k] && p == rows[k][y];
        }
      CellForm& c = cells[std::size_t(cy) * columns + cx];
      if (flat)
        c = {first == 0 ? Kind::Transparent : Kind::Flat, first};
      else if (strip[0])
        c = {Kind::Strip, 0};
      else if (strip[1])
        c = {Kind::Strip, 1};
      else
        c = {Kind::Detail, 0};
    }

  // Runs of one form along each band, then runs of the same extent in following bands merged.
  struct Run {
    int c0, c1, b0, b1;
    CellForm form;
  };
  std::vector<Run> runs, open;
  for (int cy = 0; cy < bands; ++cy) {
    std::vector<Run> band;
    for (int cx = 0; cx < columns;) {
      const CellForm f = cells[std::size_t(cy) * columns + cx];
      int end = cx + 1;
      if (f.kind != Kind::Detail)
        while (end < columns && cells[std::size_t(cy) * columns + end] == f) ++end;
      band.push_back({cx, end, cy, cy + 1, f});
      cx = end;
    }
    std::vector<Run> next;
    for (Run r : band) {
      // A strip stops growing at kTallestStrip, so its block packs into a squarish sheet.
      auto above = std::find_if(open.begin(), open.end(), [&](const Run& o) {
        return o.c0 == r.c0 && o.c1 == r.c1 && o.form == r.form && r.form.kind != Kind::Detail &&
               (r.form.kind != Kind::Strip || (cy + 1 - o.b0) * kCell <= kTallestStrip);
      });
      if (above != open.end()) {
        r.b0 = above->b0;
        open.erase(above);
      }
      next.push_back(r);
    }
    for (const Run& o : open) runs.push_back(o);
    open = std::move(next);
  }
  for (const Run& o : open) runs.push_back(o);
  std::stable_sort(runs.begin(), runs.end(),
                   [](const Run& a, const Run& b) { return std::tie(a.b0, a.c0) < std::tie(b.b0, b.c0); });

  Builder builder;
  for (const Run& r : runs) {
    const int tx = r.c0 * kCell, ty = r.b0 * kCell;
    const int tw = std::min(r.c1 * kCell, full.w) - tx, th = std::min(r.b1 * kCell, full.h) - ty;
    Block b;
    switch (r.form.kind) {
      case Kind::Transparent: continue;
      case Kind::Flat:
        b.w = b.h = 3;
        b.px.assign(9, r.form.colour);
        builder.add(std::move(b), tx, ty, tw, th);
        break;
      case Kind::Strip:
        // One pixel wide, a border column either side and the rows above and below.
        b.w = 3;
        b.h = th + 2;
        for (int y = -1; y <= th; ++y)
          for (int k = 0; k < 3; ++k) b.px.push_back(rows[r.form.colour][std::clamp(ty + y, 0, full.h - 1)]);
        builder.add(std::move(b), tx, ty, tw, th);
        break;
      case Kind::Detail:
        for (int c = r.c0; c < r.c1; ++c) {
          const int x = c * kCell, w = std::min(kCell, full.w - x);
          Block d;
          d.w = w + 2;
          d.h = th + 2;
          for (int y = -1; y <= th; ++y)
            for (int k = -1; k <= w; ++k) d.px.push_back(full.at(x + k, ty + y));
          builder.add(std::move(d), x, ty, w, th);
        }
        break;
    }
  }
  CompactPicture out;
  Image sheet = builder.pack();
  if (sheet.px.empty()) {  // nothing is drawn: one transparent pixel and no pieces
    sheet.w = sheet.h = 1;
    sheet.px.assign(1, 0);
  }
  const std::vector<Piece>& pieces = builder.pieces();
  out.maxError = composeAndCompare(sheet, pieces, full);
  out.pieces = int(pieces.size());
  out.form = formText(full.w, full.h, pieces);
  out.sheet = makeSurface(sheet);
  return out;
}

// The picture scaled down by `factor` (each stored pixel the mean of the full pixels it covers),
// drawn as one piece over the whole picture.
CompactPicture scaledForm(const Image& full, int factor) {
  Image small;
  small.w = (full.w + factor - 1) / factor;
  small.h = (full.h + factor - 1) / factor;
  small.px.resize(std::size_t(small.w) * small.h);
  const double sx = double(full.w) / small.w, sy = double(full.h) / small.h;
  for (int y = 0; y < small.h; ++y)
    for (int x = 0; x < small.w; ++x) {
      // The full pixels whose centres fall inside this stored pixel.
      const int fx0 = int(std::ceil(x * sx - 0.5)), fx1 = int(std::ceil((x + 1) * sx - 0.5));
      const int fy0 = int(std::ceil(y * sy - 0.5)), fy1 = int(std::ceil((y + 1) * sy - 0.5));
      double sum[4] = {0, 0, 0, 0};
      int n = 0;
      for (int fy = fy0; fy < fy1; ++fy)
        for (int fx = fx0; fx < fx1; ++fx, ++n)
          for (int c = 0; c < 4; ++c) sum[c] += channel(full.at(fx, fy), c * 8);
      std::uint32_t p = 0;
      for (int c = 0; c < 4; ++c) p |= std::uint32_t(std::lround(sum[c] / std::max(n, 1))) << (c * 8);
      small.px[std::size_t(y) * small.w + x] = p;
    }
  const std::vector<Piece> pieces = {{0, 0, 0, small.w, small.h, 0, 0, full.w, full.h}};
  CompactPicture out;
  out.maxError = composeAndCompare(small, pieces, full);
  out.pieces = 1;
  out.form = formText(full.w, full.h, pieces);
  out.sheet = makeSurface(small);
  return out;
}

long area(const CompactPicture& c) {
  return long(cairo_image_surface_get_width(c.sheet)) * cairo_image_surface_get_height(c.sheet);
}

std::uint32_t crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void appendBe32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xff));
}

}  // namespace

CompactPicture compactPicture(cairo_surface_t* surface) {
  const Image full = readSurface(surface);
  // Each form's cost: its stored pixels, and 128 pixels' worth per piece (a quad to set up and
  // rasterise every frame, which costs a GL driver more than its vertices).
  const auto cost = [](const CompactPicture& c) { return area(c) + 128L * c.pieces; };
  CompactPicture best;
  for (int cell : {16, 8}) {
    CompactPicture cells = cellForm(full, cell);
    if (cells.maxError != 0) {  // the cells copy the picture's own pixels: anything else is a fault
      cairo_surface_destroy(cells.sheet);
      if (best.sheet) cairo_surface_destroy(best.sheet);
      return {};
    }
    if (!best.sheet || cost(cells) < cost(best)) {
      if (best.sheet) cairo_surface_destroy(best.sheet);
      best = cells;
    } else {
      cairo_surface_destroy(cells.sheet);
    }
  }
  const bool opaque =
      std::all_of(full.px.begin(), full.px.end(), [](std::uint32_t p) { return (p >> 24) == 0xff; });
  for (int factor : {8, 4, 2}) {
    if (!opaque) break;
    CompactPicture scaled = scaledForm(full, factor);
    if (scaled.maxError <= kScaledTolerance && cost(scaled) < cost(best)) {
      cairo_surface_destroy(best.sheet);
      best = scaled;
    } else {
      cairo_surface_destroy(scaled.sheet);
    }
  }
  return best;
}

std::string pngWithForm(cairo_surface_t* sheet, const std::string& form) {
  std::string png;
  const auto write = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  if (cairo_surface_write_to_png_stream(sheet, write, &png) != CAIRO_STATUS_SUCCESS) return {};
  // The signature (8 bytes) and the header chunk (25) come first; the form follows the header.
  constexpr std::size_t kAfterHeader = 33;
  if (png.size() < kAfterHeader || png.compare(12, 4, "IHDR") != 0) return {};
  std::string chunk;
  appendBe32(chunk, std::uint32_t(form.size()));
  chunk += "drAw";
  chunk += form;
  appendBe32(chunk, crc32(reinterpret_cast<const unsigned char*>(chunk.data()) + 4, chunk.size() - 4));
  png.insert(kAfterHeader, chunk);
  return png;
}

}  // namespace artgen
