// The cat units: one look per unit kind (colours, coat pattern, accessory) and one drawing routine
// used for the small field pictures, the large book pictures and the house walking frames.
#pragma once

#include <cairo.h>

#include "canvas.h"
#include "data/ContentCounts.h"

namespace artgen {

enum class Coat { Plain, Tabby, Spots, Calico, Tuxedo, Points };
enum class Accessory { None, Bow, Collar, Glasses, StrawHat, Flower, Crown, Scarf, Beret, Star, Headphones };

struct CatLook {
  Rgb fur, marking, third;  // base coat, pattern colour, calico's third colour
  Rgb eyes;
  Coat coat;
  Accessory accessory;
  Rgb accessoryColour;
  bool withered = false;
};

inline constexpr int kWitheredKind = content::kWitheredKind;
inline constexpr int kUnitKinds = content::kUnitKinds;

// The look of unit kind 1 … kUnitKinds, or of the withered unit.
CatLook catLook(int kind);

// Draws a cat filling the square of side `size` centred at (cx, cy). walkFrame < 0 draws the cat
// sitting and facing the viewer; 0 … 4 draws it mid-walk towards the left.
void drawCat(cairo_t* cr, double cx, double cy, double size, const CatLook& look, int walkFrame = -1);

// A cat's head peeking over an edge (the title logo): head and paws only, centred at (cx, cy).
void drawPeekingCat(cairo_t* cr, double cx, double cy, double size, const CatLook& look);

}  // namespace artgen
