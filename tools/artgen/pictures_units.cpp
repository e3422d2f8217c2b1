// Unit pictures (small, large, walking), the withered unit, the book's blank picture, the grow
// stages before a unit is grown, seeds and the machine's hit effect.
#include <array>
#include <cmath>

#include "cats.h"
#include "draw_util.h"
#include "pictures.h"

namespace artgen {

namespace {

// Paints the cat units, the stages before one is grown, the seeds and the hit effect as cairo
// drawings. Two public functions at the end start the work, and the helpers above them hold no
// state between calls. Each picture follows one path: a fresh canvas, shapes laid down from back
// to front, then a move into the Registry under its csb path. The cairo context is borrowed from
// the canvas, so drawing has to be finished before that move. Colours and sizes are fixed in the
// code, while a kind's appearance comes from catLook.
constexpr int kSmall = 110;  // field and book pictures
constexpr int kLarge = 300;  // detail panel, discovery panel and house visitors

// One CatLook feeds seven pictures, so a kind looks the same at each size and in each frame. Kind
// 7 gives obj/s/07.png, obj/l/07.png and obj/l/07_00.png to obj/l/07_04.png.
void addUnitKind(Registry& reg, int kind) {
  const CatLook look = catLook(kind);
  auto small = canvas(kSmall, kSmall);
  drawCat(small->cr(), kSmall / 2.0, kSmall / 2.0, kSmall - 4, look);
  reg.add(csb(format("obj/s/%02d.png", kind)), std::move(small), {"objs"});
  auto large = canvas(kLarge, kLarge);
  drawCat(large->cr(), kLarge / 2.0, kLarge / 2.0, kLarge - 10, look);
  reg.add(csb(format("obj/l/%02d.png", kind)), std::move(large));
  // Walking frames 0 … 4: the house starts a visitor's first walk at frame 0, then cycles 1 … 4.
  for (int frame = 0; frame <= 4; ++frame) {
    auto walk = canvas(kLarge, kLarge);
    // Centre and size match the still large picture, so swapping a still for a frame neither
    // shifts nor rescales the cat.
    drawCat(walk->cr(), kLarge / 2.0, kLarge / 2.0, kLarge - 10, look, frame);
    reg.add(csb(format("obj/l/%02d_%02d.png", kind, frame)), std::move(walk));
  }
}

void addBlankUnit(Registry& reg) {
  // An undiscovered kind in the book: a soft silhouette with a question mark.
  auto c = canvas(kSmall, kSmall);
  cairo_t* cr = c->cr();
  CatLook shadow = catLook(1);
  // Giving the three coat colours and the eyes one shade makes the markings melt into the body, so
  // kind 1 can't be recognised from its pattern.
  shadow.fur = shadow.marking = shadow.third = hex(0xd9cbbd);
  shadow.eyes = hex(0xd9cbbd);
  shadow.accessory = Accessory::None;
  // The cat is composed opaque in a group and faded once as a whole. Drawing each shape at 0.7
  // directly would let overlapping parts show through one another.
  cairo_push_group(cr);
  drawCat(cr, kSmall / 2.0, kSmall / 2.0, kSmall - 4, shadow);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, 0.7);
  // Drawn after the group is painted, so the question mark keeps its full strength over the faded
  // cat.
  text(cr, "?", 44, kSmall / 2.0, kSmall / 2.0 + 4, Align::Centre, palette::white, 3,
       hex(0xb8a595));
  reg.add(csb("book/non_obj.png"), std::move(c), {"objs"});
}

// The height follows from the width: w = 84 gives radii of 42 and about 13.4. Callers draw it last
// so that it hides what grows out of it.
void soilMound(cairo_t* cr, double cx, double cy, double w) {
  ellipsePath(cr, cx, cy, w / 2, w * 0.16);
  fillAndStroke(cr, palette::soil, 3);
  ellipsePath(cr, cx - w * 0.12, cy - w * 0.04, w * 0.12, w * 0.04);
  setColour(cr, lighter(palette::soil, 0.3));
  cairo_fill(cr);
}

// At angle 0 the leaf points right from its base at (x, y); y runs downwards, so negative angles
// lift the tip. Start with an empty path, since anything pending would be painted as leaf too.
void leafShape(cairo_t* cr, double x, double y, double len, double angle) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angle);
  cairo_move_to(cr, 0, 0);
  cairo_curve_to(cr, len * 0.3, -len * 0.4, len * 0.8, -len * 0.35, len, 0);
  cairo_curve_to(cr, len * 0.8, len * 0.3, len * 0.3, len * 0.3, 0, 0);
  cairo_close_path(cr);
  // Restoring drops the shift and rotation but not the path, which cairo keeps outside the saved
  // state, so the leaf can still be painted below.
  cairo_restore(cr);
  fillAndStroke(cr, palette::leaf, 3);
}

void addGrowStages(Registry& reg) {
  // Planted and sprouted: a sprout in a mound.
  auto seedling = canvas(kSmall, kSmall);
  cairo_t* cr = seedling->cr();
  cairo_set_line_width(cr, 5);
  setColour(cr, darker(palette::leaf, 0.2));
  cairo_move_to(cr, 55, 86);
  cairo_curve_to(cr, 55, 70, 54, 60, 55, 50);
  cairo_stroke(cr);
  // The mound's top edge lies near y = 74.6, so it covers the stem's foot at y = 86.
  soilMound(cr, 55, 88, 84);
  leafShape(cr, 55, 52, 30, -0.5);
  // Adding 0.5 to a half turn mirrors the first leaf: both tips rise, one to each side.
  leafShape(cr, 55, 52, 30, M_PI + 0.5);
  reg.add(csb("main/seedling_mad.png"), std::move(seedling), {"main"});

  // Nearly grown: a round bud with two ear-shaped tips, about to open into a cat.
  auto bud = canvas(kSmall, kSmall);
  cr = bud->cr();
  cairo_set_line_width(cr, 6);
  setColour(cr, darker(palette::leaf, 0.2));
  cairo_move_to(cr, 55, 90);
  cairo_line_to(cr, 55, 66);
  cairo_stroke(cr);
  leafShape(cr, 55, 80, 28, -0.3);
  leafShape(cr, 55, 80, 28, M_PI + 0.3);
  // The tips go down before the bud so that its body covers their inner base corners.
  for (double side : {-1.0, 1.0}) {
    cairo_move_to(cr, 55 + side * 10, 30);
    cairo_line_to(cr, 55 + side * 22, 12);
    cairo_line_to(cr, 55 + side * 30, 34);
    cairo_close_path(cr);
    fillAndStroke(cr, hex(0xffb3c4), 3);
  }
  ellipsePath(cr, 55, 46, 30, 26);
  // The gradient spans exactly the bud's height, 46 - 26 = 20 to 46 + 26 = 72.
  setVerticalGradient(cr, 20, 72, hex(0xffd0dc), hex(0xf59ab2));
  cairo_fill_preserve(cr);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  ellipsePath(cr, 46, 36, 8, 5);
  setColour(cr, palette::white, 0.6);
  cairo_fill(cr);
  soilMound(cr, 55, 92, 80);
  reg.add(csb("main/obj_before.png"), std::move(bud), {"main"});
}

constexpr std::array<Rgb, 10> kSeedColours = {hex(0xc98a4b), hex(0xf2b84b), hex(0x8cc866),
                                              hex(0xff8fa8), hex(0x7fc4ec), hex(0xb394e6),
                                              hex(0xff9a5a), hex(0x5fc9a8), hex(0xe86a6a),
                                              hex(0xf5d94a)};
// Seeds are numbered from 1 and use entry kind - 1, so a count above ten would read past the
// array; this stops the build instead. Spare colours do no harm.
static_assert(kSeedColours.size() >= std::size_t(content::kSeedKinds),
              "a seed kind without a colour: add one to kSeedColours");

void addSeeds(Registry& reg) {
  for (int kind = 1; kind <= content::kSeedKinds; ++kind) {
    const Rgb c = kSeedColours[std::size_t(kind - 1)];
    auto pic = canvas(80, 80);
    cairo_t* cr = pic->cr();
    // A plump seed with tiny cat ears and a sprout on top; the band pattern varies by kind.
    for (double side : {-1.0, 1.0}) {
      cairo_move_to(cr, 40 + side * 8, 24);
      cairo_line_to(cr, 40 + side * 19, 10);
      cairo_line_to(cr, 40 + side * 24, 28);
      cairo_close_path(cr);
      fillAndStroke(cr, darker(c, 0.1), 3);
    }
    cairo_move_to(cr, 40, 14);
    cairo_curve_to(cr, 64, 16, 70, 48, 62, 62);
    cairo_curve_to(cr, 54, 76, 26, 76, 18, 62);
    cairo_curve_to(cr, 10, 48, 16, 16, 40, 14);
    cairo_close_path(cr);
    setVerticalGradient(cr, 14, 74, lighter(c, 0.35), c);
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    setColour(cr, darker(c, 0.25), 0.55);
    if (kind % 3 == 1) {
      cairo_rectangle(cr, 0, 48, 80, 8);
    } else if (kind % 3 == 2) {
      for (int i = 0; i < 4; ++i) ellipsePath(cr, 24 + i * 11, 52 + (i % 2) * 8, 4, 4);
    } else {
      cairo_set_line_width(cr, 4);
      cairo_move_to(cr, 14, 50);
      for (int i = 0; i < 7; ++i) cairo_line_to(cr, 20 + i * 8, (i % 2) ? 44 : 52);
      cairo_stroke(cr);
    }
    cairo_fill(cr);
    cairo_restore(cr);
    setColour(cr, palette::ink);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    ellipsePath(cr, 30, 30, 6, 4);
    setColour(cr, palette::white, 0.7);
    cairo_fill(cr);
    // A smiling face.
    setColour(cr, palette::ink);
    ellipsePath(cr, 32, 40, 2.6, 3.2);
    ellipsePath(cr, 48, 40, 2.6, 3.2);
    cairo_fill(cr);
    cairo_set_line_width(cr, 2);
    // Angles grow clockwise on screen, so 36 to 144 degrees traces the bottom of the circle, a
    // smile. The fill before it emptied the path, which keeps a stray line from joining the arc.
    cairo_arc(cr, 40, 44, 4, 0.2 * M_PI, 0.8 * M_PI);
    cairo_stroke(cr);
    // Straight up is -M_PI / 2; the extra 0.6 radians tip the sprout to the right.
    leafShape(cr, 40, 14, 16, -M_PI / 2 + 0.6);
    // The kind's number in a small badge, so that seeds read apart in the panels too.
    ellipsePath(cr, 64, 66, 11, 11);
    fillAndStroke(cr, palette::cream, 2);
    text(cr, std::to_string(kind), 14, 64, 66, Align::Centre, palette::ink);
    reg.add(csb(format("seed/seed_%02d.png", kind)), std::move(pic), {"seed", "main"});
  }
}

// The arrays are indexed together, one entry per picture. The rotation grows by 0.2 radians a step
// and the paws move outwards, at radii 30, 54 and 78, while only the last picture is translucent.
void addHitEffect(Registry& reg) {
  // A starburst that grows and thins over three pictures.
  const double outer[3] = {40, 68, 76}, inner[3] = {20, 34, 58}, alpha[3] = {1.0, 1.0, 0.6};
  for (int i = 0; i < 3; ++i) {
    auto pic = canvas(160, 160);
    cairo_t* cr = pic->cr();
    // The inner radius is scaled by 0.7, giving 14, 23.8 and 40.6 against outer radii of 40, 68
    // and 76, all within the canvas's half width of 80.
    star(cr, 80, 80, outer[i], inner[i] * 0.7, 8, i * 0.2);
    setColour(cr, palette::honey, alpha[i]);
    cairo_fill_preserve(cr);
    setColour(cr, palette::coral, alpha[i]);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    star(cr, 80, 80, outer[i] * 0.55, inner[i] * 0.35, 8, i * 0.2 + 0.2);
    setColour(cr, palette::white, alpha[i]);
    cairo_fill(cr);
    for (int k = 0; k < 6; ++k) {
      const double a = k * M_PI / 3 + i * 0.4, r = 30 + i * 24;
      pawPrint(cr, 80 + std::cos(a) * r, 80 + std::sin(a) * r, 6 + i * 2);
      setColour(cr, palette::berry, alpha[i]);
      cairo_fill(cr);
    }
    reg.add(csb(format("clash/ef%02d.png", i + 1)), std::move(pic), {"clash", "main"});
  }
}

}  // namespace

// The withered unit goes through the same routine as a normal kind, so it gets walking frames as
// well.
void addUnitPictures(Registry& reg) {
  for (int kind = 1; kind <= kUnitKinds; ++kind) addUnitKind(reg, kind);
  addUnitKind(reg, kWitheredKind);
  addBlankUnit(reg);
  addGrowStages(reg);
}

void addSeedAndEffectPictures(Registry& reg) {
  addSeeds(reg);
  addHitEffect(reg);
}

}  // namespace artgen
