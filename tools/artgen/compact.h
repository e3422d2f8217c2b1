// Large plain pictures in the smallest form that draws the same. A full-screen background or wipe
// frame is mostly flat colour and gradients; stored as it is drawn it costs 640 x 1386 RGBA when
// decoded and again on the GPU. Here such a picture becomes a small sheet of pieces and the
// engine's `drAw` chunk that places them (engine/texture.h):
//
// - cells (16 or 8 pixels square, whichever costs less) that are transparent are left out;
// - runs of cells of one colour become one stretched pixel;
// - runs of cells whose every row is one of that row's two commonest colours (gradients) become
//   a strip one pixel wide, stretched across;
// - the other cells are copied as they are, and identical copies are stored once.
//
// A cell takes one of the first three forms only when the pixel ring around it has that form too,
// so a stored piece carries its true neighbours in the one-pixel border around it, and a piece
// filtered across its edge (the picture drawn scaled) reads what the full picture has there.
// An opaque picture whose content is smooth may instead become one picture scaled down, when the
// scaled-up result stays within kScaledTolerance of the full one. The cheaper form wins (stored
// pixels, and a price per piece); it is composed again here and compared with the full picture.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

namespace artgen {

// The most a scaled-down picture may differ from the full one after scaling up, per channel.
inline constexpr int kScaledTolerance = 3;

struct CompactPicture {
  cairo_surface_t* sheet = nullptr;  // owned by the caller
  std::string form;                  // the text of the `drAw` chunk
  int pieces = 0;
  int maxError = 0;  // the largest difference per channel from the full picture, as composed here
};

// The compact form of a full picture (ARGB32); sheet is nullptr when no form draws it the same.
CompactPicture compactPicture(cairo_surface_t* full);
// The PNG bytes of `sheet` with the `drAw` chunk `form` after its header; empty on failure.
std::string pngWithForm(cairo_surface_t* sheet, const std::string& form);

}  // namespace artgen
