/*
 * Turns a unit kind into the look of a cat and paints that cat with cairo. catLook derives the
 * look from the constant tables alone, so a kind gives the same cat on each call; drawCat paints
 * the whole figure and drawPeekingCat just a head with two paws. Both move the origin to the given
 * centre and scale to cat units, in which y grows downwards and the helpers' coordinates are
 * written. Painting runs from back to front, so the order of the calls decides what covers what.
 * The helpers leave their colour and line width set in the context, and the two entry points
 * restore the caller's state at the end.
 */
#include "cats.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace artgen {

namespace {

struct CoatColours {
  Rgb fur, marking;
};

// Ten coat colours; kinds cycle through them, and every ten kinds the coat pattern changes
// (kCoatOrder), so no two kinds share both colour and pattern.
constexpr std::array<CoatColours, 10> kCoats = {{
    {hex(0xf6a552), hex(0xd9752c)},  // ginger
    {hex(0xffe4bd), hex(0xe8ad6e)},  // cream
    {hex(0x93a7c4), hex(0x667a99)},  // slate blue
    {hex(0x5a5063), hex(0x3a3342)},  // charcoal
    {hex(0xfffbf4), hex(0xf2c08e)},  // snow
    {hex(0xc08a5e), hex(0x7f5233)},  // cocoa
    {hex(0xffbfcf), hex(0xf2849f)},  // strawberry
    {hex(0xaee3cb), hex(0x5fbb95)},  // mint
    {hex(0xcdb8ef), hex(0x9478cf)},  // lavender
    {hex(0xb0d9f7), hex(0x5fa3dc)},  // sky
}};

// Kinds 1 to 10 carry the names of real coats, so their looks follow the names: indices into
// kCoats for the fur, the pattern and calico's third colour.
struct NamedCoat {
  // fur selects the fur colour of its kCoats row, while marking and third both select the marking
  // colour of theirs. The calico entry {4, 0, 3} thus gives snow fur, ginger's darker marking and
  // charcoal's darker marking.
  std::size_t fur, marking, third;
  Coat coat;
};
// The position is the kind minus one, so reordering the rows gives the kinds each other's coats.
constexpr std::array<NamedCoat, 10> kNamedCoats = {{
    {4, 4, 4, Coat::Plain},   // しろ: white
    {3, 3, 3, Coat::Plain},   // くろ: black
    {5, 5, 5, Coat::Tabby},   // キジトラ: brown tabby
    {4, 0, 3, Coat::Calico},  // ミケ: white with ginger and black patches
    {3, 0, 5, Coat::Calico},  // サビ: black mottled with ginger and brown
    {3, 3, 3, Coat::Tuxedo},  // ハチワレ: black with a white face and chest
    {5, 5, 5, Coat::Tuxedo},  // くつした: brown with white feet and chest
    {0, 0, 0, Coat::Tabby},   // 茶トラ: ginger tabby
    {2, 3, 3, Coat::Tabby},   // サバトラ: grey tabby
    {4, 3, 3, Coat::Spots},   // ぶち: white with black spots
}};

// catLook picks entry (kind - 1) / 10, and six patterns by ten colours cover 60 kinds. Add a new
// pattern at the end: one put in the middle would change the look of the kinds in the rows after
// it. The first row is replaced by kNamedCoats.
constexpr std::array<Coat, 6> kCoatOrder = {Coat::Plain,  Coat::Tabby,  Coat::Spots,
                                            Coat::Calico, Coat::Tuxedo, Coat::Points};
// Every unit kind needs its own pair of colour and pattern: more kinds than the pairs would repeat
// a look (and read past kCoatOrder), so the generator does not build until a pattern is added.
static_assert(kCoatOrder.size() * kCoats.size() >= std::size_t(kUnitKinds),
              "more unit kinds than coat colours x patterns: add a Coat to kCoatOrder");
constexpr std::array<Accessory, 10> kAccessoryOrder = {
    Accessory::Bow,   Accessory::Collar, Accessory::Glasses, Accessory::StrawHat,
    Accessory::Flower, Accessory::Crown, Accessory::Scarf,   Accessory::Beret,
    Accessory::Star,  Accessory::Headphones};
constexpr std::array<Rgb, 6> kAccessoryColours = {hex(0xff5f7e), hex(0x4fa3e0), hex(0xffc533),
                                                  hex(0x7ac74f), hex(0xa276e0), hex(0xff8c42)};
constexpr std::array<Rgb, 4> kEyeColours = {hex(0x3b2a24), hex(0x2f6b4a), hex(0x2b4f86),
                                            hex(0x7a4a14)};

struct Pen {
  cairo_t* cr;
  double line;  // outline width in the cat's own units
};

void outlined(const Pen& p, Rgb fill) { fillAndStroke(p.cr, fill, p.line); }

// Leaves the ear as the current path for the caller to paint. side is -1 for the left ear and 1
// for the right, and mirrors the x coordinates.
void earPath(cairo_t* cr, double side, bool droopy) {
  cairo_new_sub_path(cr);
  if (droopy) {
    // Ears folded down and out: the tip points sideways below the head's top.
    cairo_move_to(cr, side * 0.22, -0.66);
    cairo_curve_to(cr, side * 0.55, -0.78, side * 0.92, -0.62, side * 0.86, -0.38);
    cairo_curve_to(cr, side * 0.78, -0.36, side * 0.64, -0.42, side * 0.5, -0.46);
  } else {
    cairo_move_to(cr, side * 0.16, -0.66);
    cairo_curve_to(cr, side * 0.3, -0.86, side * 0.42, -0.98, side * 0.5, -0.98);
    cairo_curve_to(cr, side * 0.6, -0.96, side * 0.64, -0.7, side * 0.62, -0.44);
  }
  cairo_close_path(cr);
}

void innerEarPath(cairo_t* cr, double side, bool droopy) {
  cairo_new_sub_path(cr);
  if (droopy) {
    cairo_move_to(cr, side * 0.4, -0.64);
    cairo_curve_to(cr, side * 0.6, -0.7, side * 0.8, -0.6, side * 0.78, -0.45);
    cairo_line_to(cr, side * 0.5, -0.52);
  } else {
    cairo_move_to(cr, side * 0.26, -0.66);
    cairo_curve_to(cr, side * 0.36, -0.8, side * 0.44, -0.88, side * 0.49, -0.88);
    cairo_curve_to(cr, side * 0.54, -0.86, side * 0.56, -0.7, side * 0.55, -0.54);
  }
  cairo_close_path(cr);
}

// The head in cat units: centre (0, -0.2), slightly wider than tall.
void headPath(cairo_t* cr) { ellipsePath(cr, 0, -0.22, 0.64, 0.52); }

// Paints the coat's pattern for the head or, with head false, for the body. The caller must have
// clipped to that part first, since several shapes run past its edge: the calico head patch
// reaches x = -0.84 while the head ends at -0.64. Points adds nothing to the body here, because
// the ears, feet and tail take the marking colour where they are drawn.
void drawMarkings(const Pen& p, const CatLook& look, bool head) {
  cairo_t* cr = p.cr;
  switch (look.coat) {
    case Coat::Plain:
      break;
    case Coat::Tabby:
      setColour(cr, look.marking);
      cairo_set_line_width(cr, 0.07);
      if (head) {
        for (int i = -1; i <= 1; ++i) {
          cairo_move_to(cr, i * 0.14, -0.76);
          // The middle stripe ends at y = -0.56 and its two neighbours at -0.51, a little lower on
          // the forehead.
          cairo_line_to(cr, i * 0.11, -0.56 + std::abs(i) * 0.05);
        }
        for (double side : {-1.0, 1.0})
          for (int i = 0; i < 2; ++i) {
            // Starts outside the head's half width of 0.64, so the clip cuts the stripe off along
            // the outline.
            cairo_move_to(cr, side * 0.66, -0.28 + i * 0.13);
            cairo_line_to(cr, side * 0.46, -0.24 + i * 0.12);
          }
      } else {
        for (int i = 0; i < 3; ++i) {
          cairo_move_to(cr, -0.55, 0.3 + i * 0.16);
          cairo_curve_to(cr, -0.35, 0.26 + i * 0.16, -0.3, 0.3 + i * 0.16, -0.28, 0.34 + i * 0.16);
          cairo_move_to(cr, 0.55, 0.3 + i * 0.16);
          cairo_curve_to(cr, 0.35, 0.26 + i * 0.16, 0.3, 0.3 + i * 0.16, 0.28, 0.34 + i * 0.16);
        }
      }
      // Strokes all stripes gathered in the path at once, which also empties it for the next
      // shape.
      cairo_stroke(cr);
      break;
    case Coat::Spots:
      setColour(cr, look.marking);
      if (head) {
        ellipsePath(cr, -0.36, -0.5, 0.14, 0.11);
        ellipsePath(cr, 0.3, -0.58, 0.09, 0.08);
        ellipsePath(cr, 0.5, -0.16, 0.08, 0.07);
      } else {
        ellipsePath(cr, -0.3, 0.42, 0.12, 0.1);
        ellipsePath(cr, 0.32, 0.58, 0.14, 0.11);
        ellipsePath(cr, 0.05, 0.72, 0.07, 0.06);
      }
      cairo_fill(cr);
      break;
    case Coat::Calico:
      if (head) {
        setColour(cr, look.marking);
        ellipsePath(cr, -0.5, -0.52, 0.34, 0.3);
        cairo_fill(cr);
        setColour(cr, look.third);
        ellipsePath(cr, 0.52, -0.6, 0.26, 0.24);
        cairo_fill(cr);
      } else {
        setColour(cr, look.third);
        ellipsePath(cr, 0.34, 0.4, 0.26, 0.2);
        cairo_fill(cr);
        setColour(cr, look.marking);
        ellipsePath(cr, -0.36, 0.66, 0.22, 0.16);
        cairo_fill(cr);
      }
      break;
    case Coat::Tuxedo:
      // The white is fixed and does not come from look.marking; drawFeet uses the same value, so
      // change both together.
      setColour(cr, hex(0xfffbf4));
      if (head) {
        cairo_move_to(cr, 0, -0.42);
        cairo_curve_to(cr, 0.12, -0.3, 0.34, -0.14, 0.36, 0.3);
        // The white patch widens down to y = 0.3, the lowest point of the head, so it runs out at
        // the chin.
        cairo_line_to(cr, -0.36, 0.3);
        cairo_curve_to(cr, -0.34, -0.14, -0.12, -0.3, 0, -0.42);
        cairo_fill(cr);
      } else {
        ellipsePath(cr, 0, 0.46, 0.24, 0.3);
        cairo_fill(cr);
      }
      break;
    case Coat::Points:
      setColour(cr, look.marking);
      if (head) {
        ellipsePath(cr, 0, -0.06, 0.3, 0.22);
        cairo_fill(cr);
      }
      break;
  }
}

// Paints each eye as iris, pupil and highlights, in that order, since each layer lies on the one
// before. A withered look gets only two arcs and returns before the layers.
void drawEyes(const Pen& p, const CatLook& look, double dx) {
  cairo_t* cr = p.cr;
  if (look.withered) {
    // Tired, half-shut eyes: drooping arcs.
    setColour(cr, palette::ink);
    cairo_set_line_width(cr, 0.055);
    for (double side : {-1.0, 1.0}) {
      cairo_move_to(cr, dx + side * 0.34, -0.2);
      cairo_curve_to(cr, dx + side * 0.28, -0.14, dx + side * 0.18, -0.14, dx + side * 0.13, -0.2);
    }
    cairo_stroke(cr);
    return;
  }
  for (double side : {-1.0, 1.0}) {
    const double ex = dx + side * 0.25, ey = -0.2;
    ellipsePath(cr, ex, ey, 0.1, 0.125);
    setColour(cr, look.eyes);
    cairo_fill(cr);
    ellipsePath(cr, ex, ey + 0.03, 0.065, 0.08);
    setColour(cr, hex(0x21150f));
    cairo_fill(cr);
    // The highlights are shifted the same way in both eyes and not mirrored, as light from one
    // side would fall.
    ellipsePath(cr, ex - 0.035, ey - 0.05, 0.038, 0.038);
    ellipsePath(cr, ex + 0.04, ey + 0.05, 0.018, 0.018);
    setColour(cr, palette::white);
    cairo_fill(cr);
  }
}

// Draws the face in head coordinates over the finished head. dx moves it sideways; the callers
// here pass 0 because they have already translated the context to the head.
void drawFace(const Pen& p, const CatLook& look, double dx) {
  cairo_t* cr = p.cr;
  drawEyes(p, look, dx);
  // Blush.
  setColour(cr, palette::pink, look.withered ? 0.25 : 0.65);
  ellipsePath(cr, dx - 0.43, -0.04, 0.1, 0.055);
  ellipsePath(cr, dx + 0.43, -0.04, 0.1, 0.055);
  cairo_fill(cr);
  // Nose.
  cairo_move_to(cr, dx - 0.05, -0.08);
  cairo_line_to(cr, dx + 0.05, -0.08);
  cairo_line_to(cr, dx, -0.03);
  cairo_close_path(cr);
  setColour(cr, hex(0xf27f93));
  // Keeps the path, so that the stroke below can outline the same triangle.
  cairo_fill_preserve(cr);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 0.025);
  cairo_stroke(cr);
  // Mouth: a small "w", or a wavy frown when withered.
  cairo_set_line_width(cr, 0.035);
  if (look.withered) {
    cairo_move_to(cr, dx - 0.1, 0.06);
    cairo_curve_to(cr, dx - 0.05, 0.01, dx + 0.05, 0.01, dx + 0.1, 0.06);
  } else {
    cairo_move_to(cr, dx - 0.11, -0.0);
    cairo_curve_to(cr, dx - 0.09, 0.06, dx - 0.01, 0.06, dx, -0.02);
    cairo_curve_to(cr, dx + 0.01, 0.06, dx + 0.09, 0.06, dx + 0.11, -0.0);
  }
  cairo_stroke(cr);
  // Whiskers; on dark coats pale lines edged in ink, which read on the fur and off it.
  const double luminance = 0.3 * look.fur.r + 0.59 * look.fur.g + 0.11 * look.fur.b;
  // Of the fur colours in kCoats only charcoal, at about 0.33, falls below the limit; cocoa, the
  // next darkest, has about 0.59.
  const bool dark = luminance < 0.45;
  // Only builds the path. Stroking consumes it, so a dark coat calls this twice: for the wide ink
  // line and for the narrow pale one on top.
  auto whiskers = [&] {
    for (double side : {-1.0, 1.0})
      for (int i = 0; i < 3; ++i) {
        const double droop = look.withered ? 0.08 : 0.0;
        cairo_move_to(cr, dx + side * 0.36, -0.08 + i * 0.05);
        // The droop grows with each whisker. The lowest one ends at y = 0.02 normally and at 0.02
        // + 0.24 = 0.26 when withered.
        cairo_line_to(cr, dx + side * 0.8, -0.16 + i * 0.09 + droop * (i + 1));
      }
  };
  if (dark) {
    whiskers();
    setColour(cr, palette::ink);
    cairo_set_line_width(cr, 0.045);
    cairo_stroke(cr);
  }
  whiskers();
  setColour(cr, dark ? palette::cream : palette::ink, dark ? 1.0 : 0.85);
  cairo_set_line_width(cr, 0.022);
  cairo_stroke(cr);
}

// The collar and the scarf ignore dx and use body coordinates; the other accessories are placed on
// the head, shifted by dx. drawCat translates differently for the two groups, so a new neck
// accessory must be added to both of its conditions. Some accessories use the accessory colour for
// a detail only, such as the hat's band or the crown's jewel, and the star does not use it.
void drawAccessory(const Pen& p, const CatLook& look, double dx) {
  cairo_t* cr = p.cr;
  const Rgb c = look.accessoryColour;
  switch (look.accessory) {
    case Accessory::None:
      break;
    case Accessory::Bow: {
      const double bx = dx + 0.42, by = -0.68;
      cairo_move_to(cr, bx, by);
      cairo_curve_to(cr, bx - 0.1, by - 0.22, bx - 0.3, by - 0.1, bx - 0.24, by + 0.08);
      cairo_close_path(cr);
      cairo_move_to(cr, bx, by);
      // The second loop is the first with all offsets negated, a half turn around the knot. The
      // knot is painted last to hide where the loops meet.
      cairo_curve_to(cr, bx + 0.1, by + 0.22, bx + 0.3, by + 0.1, bx + 0.24, by - 0.08);
      cairo_close_path(cr);
      outlined(p, c);
      ellipsePath(cr, bx, by, 0.06, 0.06);
      outlined(p, lighter(c, 0.3));
      break;
    }
    case Accessory::Collar:
      cairo_move_to(cr, -0.4, 0.22);
      cairo_curve_to(cr, -0.2, 0.36, 0.2, 0.36, 0.4, 0.22);
      cairo_line_to(cr, 0.38, 0.32);
      cairo_curve_to(cr, 0.2, 0.46, -0.2, 0.46, -0.38, 0.32);
      cairo_close_path(cr);
      outlined(p, c);
      ellipsePath(cr, 0, 0.45, 0.085, 0.085);
      outlined(p, palette::honey);
      setColour(cr, palette::ink);
      cairo_set_line_width(cr, 0.02);
      cairo_move_to(cr, -0.05, 0.47);
      cairo_line_to(cr, 0.05, 0.47);
      cairo_stroke(cr);
      break;
    case Accessory::Glasses:
      cairo_set_line_width(cr, 0.045);
      setColour(cr, c);
      // The lenses share their centres with the eyes in drawEyes, so moving the eyes means moving
      // these too.
      for (double side : {-1.0, 1.0}) ellipsePath(cr, dx + side * 0.25, -0.2, 0.17, 0.16);
      cairo_stroke(cr);
      cairo_move_to(cr, dx - 0.08, -0.22);
      cairo_curve_to(cr, dx - 0.03, -0.26, dx + 0.03, -0.26, dx + 0.08, -0.22);
      cairo_stroke(cr);
      setColour(cr, palette::white, 0.25);
      for (double side : {-1.0, 1.0}) ellipsePath(cr, dx + side * 0.25, -0.2, 0.15, 0.14);
      cairo_fill(cr);
      break;
    case Accessory::StrawHat:
      ellipsePath(cr, dx, -0.64, 0.62, 0.12);
      outlined(p, hex(0xf4d27a));
      cairo_move_to(cr, dx - 0.3, -0.66);
      cairo_curve_to(cr, dx - 0.3, -0.98, dx + 0.3, -0.98, dx + 0.3, -0.66);
      cairo_close_path(cr);
      outlined(p, hex(0xf7dc8e));
      cairo_rectangle(cr, dx - 0.29, -0.76, 0.58, 0.08);
      outlined(p, c);
      break;
    case Accessory::Flower: {
      const double fx = dx - 0.4, fy = -0.66;
      for (int i = 0; i < 5; ++i) {
        // Spreads the five petals 72 degrees apart on a circle of radius 0.1; the honey centre
        // then covers the middle.
        const double a = i * 2 * M_PI / 5;
        ellipsePath(cr, fx + std::cos(a) * 0.1, fy + std::sin(a) * 0.1, 0.08, 0.08);
      }
      fillAndStroke(cr, lighter(c, 0.55), p.line * 0.7);
      ellipsePath(cr, fx, fy, 0.06, 0.06);
      outlined(p, palette::honey);
      break;
    }
    case Accessory::Crown:
      cairo_move_to(cr, dx - 0.24, -0.66);
      cairo_line_to(cr, dx - 0.28, -0.92);
      cairo_line_to(cr, dx - 0.12, -0.8);
      cairo_line_to(cr, dx, -0.98);
      cairo_line_to(cr, dx + 0.12, -0.8);
      cairo_line_to(cr, dx + 0.28, -0.92);
      cairo_line_to(cr, dx + 0.24, -0.66);
      cairo_close_path(cr);
      outlined(p, hex(0xffd23f));
      ellipsePath(cr, dx, -0.76, 0.045, 0.045);
      outlined(p, c);
      break;
    case Accessory::Scarf:
      cairo_move_to(cr, -0.46, 0.2);
      cairo_curve_to(cr, -0.2, 0.36, 0.2, 0.36, 0.46, 0.2);
      cairo_line_to(cr, 0.44, 0.36);
      cairo_curve_to(cr, 0.2, 0.5, -0.2, 0.5, -0.44, 0.36);
      cairo_close_path(cr);
      outlined(p, c);
      cairo_move_to(cr, 0.22, 0.36);
      cairo_line_to(cr, 0.4, 0.7);
      cairo_line_to(cr, 0.22, 0.72);
      cairo_line_to(cr, 0.1, 0.4);
      cairo_close_path(cr);
      outlined(p, darker(c, 0.15));
      break;
    case Accessory::Beret:
      cairo_move_to(cr, dx - 0.5, -0.6);
      cairo_curve_to(cr, dx - 0.55, -0.95, dx + 0.45, -1.0, dx + 0.52, -0.66);
      cairo_curve_to(cr, dx + 0.2, -0.58, dx - 0.2, -0.56, dx - 0.5, -0.6);
      cairo_close_path(cr);
      outlined(p, c);
      ellipsePath(cr, dx + 0.02, -0.92, 0.04, 0.05);
      outlined(p, darker(c, 0.2));
      break;
    case Accessory::Star:
      star(cr, dx + 0.4, -0.62, 0.15, 0.07, 5, 0.2);
      outlined(p, palette::honey);
      break;
    case Accessory::Headphones:
      cairo_set_line_width(cr, 0.08);
      setColour(cr, palette::ink);
      // With y growing downwards, the angles from 1.05 to 1.95 pi pass over the top of the head.
      // The ink line is 0.08 wide and the coloured one above it 0.05, which leaves an outline of
      // 0.015 on each side.
      cairo_arc(cr, dx, -0.3, 0.62, M_PI * 1.05, M_PI * 1.95);
      cairo_stroke(cr);
      cairo_set_line_width(cr, 0.05);
      setColour(cr, c);
      cairo_arc(cr, dx, -0.3, 0.62, M_PI * 1.05, M_PI * 1.95);
      cairo_stroke(cr);
      for (double side : {-1.0, 1.0}) {
        // The cups sit at the radius of the band and are painted after it, covering its two ends.
        roundedRect(cr, dx + side * 0.62 - 0.09, -0.42, 0.18, 0.26, 0.08);
        outlined(p, c);
      }
      break;
  }
}

// Adds the drooping leaf and the sweat drop of a withered cat. drawCat calls it while the head's
// transform is active, so both lean with the head.
void drawWiltedLeaf(const Pen& p, double dx) {
  cairo_t* cr = p.cr;
  cairo_set_line_width(cr, 0.04);
  setColour(cr, hex(0x8a7a5a));
  cairo_move_to(cr, dx, -0.72);
  cairo_curve_to(cr, dx, -0.86, dx + 0.1, -0.9, dx + 0.2, -0.86);
  cairo_stroke(cr);
  cairo_move_to(cr, dx + 0.2, -0.86);
  cairo_curve_to(cr, dx + 0.36, -0.86, dx + 0.42, -0.74, dx + 0.4, -0.6);
  cairo_curve_to(cr, dx + 0.28, -0.66, dx + 0.2, -0.74, dx + 0.2, -0.86);
  cairo_close_path(cr);
  outlined(p, hex(0xb5a776));
  // A sweat drop beside the head.
  cairo_move_to(cr, dx - 0.6, -0.56);
  cairo_curve_to(cr, dx - 0.66, -0.44, dx - 0.7, -0.4, dx - 0.66, -0.36);
  cairo_curve_to(cr, dx - 0.62, -0.32, dx - 0.54, -0.34, dx - 0.55, -0.42);
  cairo_curve_to(cr, dx - 0.55, -0.46, dx - 0.58, -0.5, dx - 0.6, -0.56);
  cairo_close_path(cr);
  outlined(p, hex(0xa8d8f4));
}

// The tail is an open curve, so its outline comes from stroking it twice: first in ink, wider by
// one line width on each side, then in the tail's colour. It must come before the body, which
// covers the root. sway moves the upper part of the curve and leaves the root in place.
void drawTail(const Pen& p, const CatLook& look, double sway, bool walking) {
  cairo_t* cr = p.cr;
  const Rgb tail = look.coat == Coat::Points ? look.marking : look.fur;
  auto path = [&] {
    if (walking) {
      cairo_move_to(cr, 0.6, 0.5);
      cairo_curve_to(cr, 0.86, 0.42, 0.9 + sway * 0.04, 0.2, 0.84 + sway * 0.08, 0.0);
      return;
    }
    cairo_move_to(cr, 0.36, 0.74);
    if (look.withered)
      cairo_curve_to(cr, 0.7, 0.8, 0.86, 0.86, 0.92, 0.94);
    else
      cairo_curve_to(cr, 0.8, 0.74, 0.88 + sway * 0.1, 0.4, 0.72 + sway * 0.14, 0.14);
  };
  path();
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 0.16 + p.line * 2);
  cairo_stroke(cr);
  path();
  setColour(cr, tail);
  cairo_set_line_width(cr, 0.16);
  cairo_stroke(cr);
  // The rings have fixed positions that fit the raised tail of a sitting cat, so the withered and
  // walking curves go without them.
  if (look.coat == Coat::Tabby && !look.withered && !walking) {
    setColour(cr, look.marking);
    cairo_set_line_width(cr, 0.05);
    for (double t : {0.4, 0.6}) {
      const double x = 0.8 + sway * 0.06, y = t;
      cairo_move_to(cr, x - 0.09, y - 0.02);
      cairo_line_to(cr, x + 0.08, y + 0.02);
    }
    cairo_stroke(cr);
  }
}

// Draws two feet for a sitting cat, when walkFrame is negative, and four for a walking one.
// drawCat calls it outside the bob, so the feet stay on the ground while the body moves.
void drawFeet(const Pen& p, const CatLook& look, int walkFrame, double dx) {
  const Rgb feet = (look.coat == Coat::Tuxedo) ? hex(0xfffbf4)
                   : (look.coat == Coat::Points) ? look.marking
                                                 : lighter(look.fur, 0.2);
  // Walking alternates the feet: each frame lifts one pair a little.
  double lift[4] = {0, 0, 0, 0};
  if (walkFrame >= 0) {
    // One step cycle takes four frames. Frame 1 lifts feet 0 and 3, frame 3 lifts feet 1 and 2,
    // and frames 0 and 2 keep all four down.
    const double phase = walkFrame * M_PI / 2;
    lift[0] = std::max(0.0, std::sin(phase)) * 0.1;
    lift[1] = std::max(0.0, -std::sin(phase)) * 0.1;
    lift[2] = std::max(0.0, -std::sin(phase)) * 0.08;
    lift[3] = std::max(0.0, std::sin(phase)) * 0.08;
  }
  const double xs[4] = {-0.3, -0.1, 0.36, 0.56};  // front pair, back pair
  const int count = walkFrame >= 0 ? 4 : 2;
  for (int i = 0; i < count; ++i) {
    const double x = walkFrame >= 0 ? xs[i] : (i == 0 ? -0.22 : 0.22);
    ellipsePath(p.cr, x, 0.86 - lift[i], 0.13, 0.09);
    outlined(p, feet);
  }
}

}  // namespace

// Computes the look in layers: the general rule from the tables first, then the named coats or the
// check against repeating one of them. Later assignments override earlier ones, so the order
// matters.
CatLook catLook(int kind) {
  CatLook look{};
  // Must come before the clamp below, which would turn a number outside the unit kinds into an
  // ordinary cat.
  if (kind == kWitheredKind) {
    look.fur = hex(0xbab4ae);
    look.marking = hex(0x9a938c);
    look.third = look.marking;
    look.eyes = hex(0x5a524c);
    look.coat = Coat::Plain;
    look.accessory = Accessory::None;
    look.accessoryColour = look.fur;
    look.withered = true;
    return look;
  }
  // Kinds below 1 become the first kind and kinds above kUnitKinds the last, which keeps the table
  // indices in range.
  const int k = std::clamp(kind, 1, kUnitKinds) - 1;
  constexpr int colours = int(kCoats.size());
  look.fur = kCoats[std::size_t(k % colours)].fur;
  look.marking = kCoats[std::size_t(k % colours)].marking;
  // Takes the marking colour from half the table away, so it differs from the cat's own: ginger
  // gets cocoa's. Only the calico pattern paints it.
  look.third = kCoats[std::size_t((k + colours / 2) % colours)].marking;
  look.coat = kCoatOrder[std::size_t(k / colours)];
  // Light coats in the tuxedo row would lose their white; they take the pointed pattern instead.
  if (look.coat == Coat::Tuxedo && (k % colours == 1 || k % colours == 4)) look.coat = Coat::Points;
  // Steps of 3 through ten entries reach each accessory once per ten kinds, and k / colours moves
  // the next ten on by one. For kind 2, k = 1 gives entry 3, the straw hat; kind 11 has ginger's
  // row again and gets entry (30 + 1) % 10 = 1, the collar.
  look.accessory = kAccessoryOrder[std::size_t(k * 3 + k / colours) % kAccessoryOrder.size()];
  // The first kind of all is the plain starter cat.
  if (k == 0) look.accessory = Accessory::None;
  // A step of 5 among six colours goes back by one for each kind, so neighbours within a row of
  // ten differ: k = 1 gives entry 5 and k = 2 gives entry 4.
  look.accessoryColour = kAccessoryColours[std::size_t(k * 5 + k / colours) % kAccessoryColours.size()];
  look.eyes = kEyeColours[(k / 3) % kEyeColours.size()];
  if (k < int(kNamedCoats.size())) {
    // The first kinds are named after real coats (white, black, brown tabby, calico, ...).
    const NamedCoat& named = kNamedCoats[std::size_t(k)];
    look.fur = kCoats[named.fur].fur;
    look.marking = kCoats[named.marking].marking;
    look.third = kCoats[named.third].marking;
    look.coat = named.coat;
    // Keeps the accessory and eyes chosen above and skips the check below, in which a named coat
    // would match its own entry and be turned into Points.
    return look;
  }
  // A later kind that would repeat a named coat (the ginger and the brown tabby) is colour-pointed.
  for (const NamedCoat& named : kNamedCoats)
    if (named.coat == look.coat && kCoats[named.fur].fur == look.fur && kCoats[named.marking].marking == look.marking)
      look.coat = Coat::Points;
  return look;
}

// Draws the full cat centred on (cx, cy). A negative walkFrame means sitting; from 0 on it is a
// step of the walk, which changes the body's shape, the feet, the tail and the position of the
// head.
void drawCat(cairo_t* cr, double cx, double cy, double size, const CatLook& look, int walkFrame) {
  cairo_save(cr);
  // Leaves a small margin: at size 100 the unit is 47, so cat coordinates from -1 to 1 span 94 of
  // the 100.
  const double unit = size / 2.0 * 0.94;
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, unit, unit);
  // Odd frames raise the body, head and accessories by 0.03; the shadow, tail and feet are drawn
  // without it.
  const double bob = walkFrame >= 0 ? ((walkFrame % 2) ? -0.03 : 0.0) : 0.0;
  const double headDx = walkFrame >= 0 ? -0.2 : 0.0;  // walking cats look the way they go
  const double sway = walkFrame >= 0 ? std::sin(walkFrame * M_PI / 2) : 0.0;
  const double slump = look.withered ? 0.08 : 0.0;
  const Pen p{cr, std::max(2.2 / unit, 0.045)};
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

  // Soft shadow on the ground.
  ellipsePath(cr, 0, 0.93, 0.62, 0.07);
  setColour(cr, hex(0x5a3a2e), 0.18);
  cairo_fill(cr);

  drawTail(p, look, sway, walkFrame >= 0);
  cairo_save(cr);
  cairo_translate(cr, 0, bob);
  // Body.
  // Walking, the body stretches out behind the head.
  const double bodyX = walkFrame >= 0 ? 0.14 : 0.0, bodyRx = walkFrame >= 0 ? 0.6 : 0.5;
  const double bodyRy = walkFrame >= 0 ? 0.36 : 0.42, bodyY = walkFrame >= 0 ? 0.52 : 0.5;
  ellipsePath(cr, bodyX, bodyY, bodyRx, bodyRy);
  outlined(p, look.fur);
  cairo_save(cr);
  // The path is built anew because outlining and clipping each consume it. The save and restore
  // around this keep the clip to the markings alone.
  ellipsePath(cr, bodyX, bodyY, bodyRx, bodyRy);
  cairo_clip(cr);
  drawMarkings(p, look, false);
  cairo_restore(cr);
  // The markings have covered the inner half of the first outline, so it is stroked again on top.
  ellipsePath(cr, bodyX, bodyY, bodyRx, bodyRy);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, p.line);
  cairo_stroke(cr);
  cairo_restore(cr);
  drawFeet(p, look, walkFrame, headDx);

  cairo_save(cr);
  cairo_translate(cr, headDx, bob + slump);
  if (look.withered) cairo_rotate(cr, -0.08);
  // Ears, then the head over their bases.
  const Rgb earFur = look.coat == Coat::Points ? look.marking : look.fur;
  for (double side : {-1.0, 1.0}) {
    earPath(cr, side, look.withered);
    outlined(p, earFur);
    innerEarPath(cr, side, look.withered);
    setColour(cr, palette::pink, 0.9);
    cairo_fill(cr);
  }
  if (look.coat == Coat::Calico) {
    // The calico's patch covers its left ear too.
    earPath(cr, -1, false);
    // Painted over the finished left ear but before the head, so that the head still covers the
    // ear's base. The colour matches the head patch on that side.
    outlined(p, look.marking);
    innerEarPath(cr, -1, false);
    setColour(cr, palette::pink, 0.9);
    cairo_fill(cr);
  }
  headPath(cr);
  // Filled without an outline for now; the outline follows after the markings, which would
  // otherwise paint over it.
  setColour(cr, look.fur);
  cairo_fill(cr);
  cairo_save(cr);
  headPath(cr);
  cairo_clip(cr);
  drawMarkings(p, look, true);
  // Lighter muzzle.
  if (look.coat != Coat::Tuxedo && look.coat != Coat::Points) {
    // Tuxedo and Points have their own patch on the muzzle, which this ellipse would hide.
    ellipsePath(cr, 0, -0.02, 0.24, 0.14);
    setColour(cr, lighter(look.fur, 0.55), 0.9);
    cairo_fill(cr);
  }
  cairo_restore(cr);
  headPath(cr);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, p.line);
  cairo_stroke(cr);
  drawFace(p, look, 0);
  if (look.withered) drawWiltedLeaf(p, 0);
  cairo_restore(cr);

  cairo_save(cr);
  cairo_translate(cr, 0, bob);
  // Neck accessories sit on the body; head accessories move with the head.
  if (look.accessory == Accessory::Collar || look.accessory == Accessory::Scarf) {
    // Drawn after the head, so it lies over the chin, and without headDx, since it belongs to the
    // body.
    drawAccessory(p, look, 0);
  }
  cairo_restore(cr);
  if (look.accessory != Accessory::Collar && look.accessory != Accessory::Scarf) {
    cairo_save(cr);
    cairo_translate(cr, headDx, bob + slump);
    drawAccessory(p, look, 0);
    cairo_restore(cr);
  }
  cairo_restore(cr);
}

// Draws a head looking over an edge, with the same head coordinates as drawCat but no margin in
// the scale, so at equal size the head comes out slightly larger. The ears are upright and in the
// fur colour for all coats, and the light muzzle is always painted.
void drawPeekingCat(cairo_t* cr, double cx, double cy, double size, const CatLook& look) {
  cairo_save(cr);
  const double unit = size / 2.0;
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, unit, unit);
  const Pen p{cr, std::max(2.2 / unit, 0.045)};
  for (double side : {-1.0, 1.0}) {
    earPath(cr, side, false);
    outlined(p, look.fur);
    innerEarPath(cr, side, false);
    setColour(cr, palette::pink, 0.9);
    cairo_fill(cr);
  }
  headPath(cr);
  setColour(cr, look.fur);
  cairo_fill(cr);
  cairo_save(cr);
  headPath(cr);
  cairo_clip(cr);
  drawMarkings(p, look, true);
  ellipsePath(cr, 0, -0.02, 0.24, 0.14);
  setColour(cr, lighter(look.fur, 0.55), 0.9);
  cairo_fill(cr);
  cairo_restore(cr);
  headPath(cr);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, p.line);
  cairo_stroke(cr);
  drawFace(p, look, 0);
  drawAccessory(p, look, 0);
  // Two paws gripping the edge below the chin.
  for (double side : {-1.0, 1.0}) {
    // The paws are centred at y = 0.3, the bottom of the head, and come last so that they lie over
    // the chin and the accessory.
    ellipsePath(cr, side * 0.32, 0.3, 0.16, 0.11);
    outlined(p, lighter(look.fur, 0.2));
    setColour(cr, palette::ink);
    cairo_set_line_width(cr, 0.02);
    // The step of 2 gives t = -1 and t = 1, two lines that divide each paw into three toes.
    for (int t = -1; t <= 1; t += 2) {
      cairo_move_to(cr, side * 0.32 + t * 0.05, 0.24);
      cairo_line_to(cr, side * 0.32 + t * 0.05, 0.32);
    }
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace artgen
