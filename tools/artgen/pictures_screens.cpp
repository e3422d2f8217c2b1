// Facility pictures, the menu and settings pictures, the title screen, the seed machine and the
// house and shop pictures.
#include <array>
#include <cmath>

#include "cats.h"
#include "draw_util.h"
#include "pictures.h"

namespace artgen {

namespace {

// x and y mark the badge's centre, so the 44 by 26 pill starts half its size up and to the left,
// and the text is given the same point.
void levelBadge(cairo_t* cr, double x, double y, int level) {
  roundedRect(cr, x - 22, y - 13, 44, 26, 13);
  fillAndStroke(cr, palette::cream, 2.5);
  text(cr, "Lv" + std::to_string(level), 15, x, y, Align::Centre, palette::ink);
}

// The level as a centred row of dots: the movers that show these pictures are mirrored when
// they turn, and a row of dots reads the same both ways where "Lv" text would not.
void levelPips(cairo_t* cr, double cx, double y, int level) {
  // The plate grows with the dots: 17 wide at level 1 and 98 at level 10. Around x = 60 the widest
  // one runs from 11 to 109, which still fits the 120-wide facility pictures.
  const double spacing = 9, radius = 3.2;
  const double width = spacing * level + 8;
  roundedRect(cr, cx - width / 2, y - 8, width, 16, 8);
  fillAndStroke(cr, palette::cream, 2);
  setColour(cr, hex(0xff8a3d));
  for (int i = 0; i < level; ++i) {
    // The row is centred by starting half its span to the left of cx. Level 3 puts dots at cx - 9,
    // cx and cx + 9, while level 10 starts at cx - 40.5. The 2.0 keeps that half step, which even
    // levels need.
    ellipsePath(cr, cx - spacing * (level - 1) / 2.0 + spacing * i, y, radius, radius);
    cairo_fill(cr);
  }
}

// The light facility: a smiling sun whose rays and glow grow with the level.
void addShine(Registry& reg, int level) {
  auto c = canvas(120, 120);
  cairo_t* cr = c->cr();
  // t runs from 0 at level 1 to 1 at level 10 and drives size, glow and colour together. Dividing
  // by 9.0 rather than 9 avoids integer division, which would give 0 for each level below 10.
  const double t = (level - 1) / 9.0;
  const double cx = 60, cy = 56, r = 26 + t * 6;
  // The glow fades to zero alpha at 2.2 radii. A cairo gradient carries its last stop outward, so
  // painting the whole canvas leaves the area beyond the glow transparent.
  cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, r * 0.5, cx, cy, r * 2.2);
  cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.95, 0.6, 0.5 + t * 0.4);
  cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.95, 0.6, 0);
  cairo_set_source(cr, glow);
  cairo_paint(cr);
  // The context holds its own reference to the pattern while it is the source, so this only gives
  // up the reference taken at creation.
  cairo_pattern_destroy(glow);
  const int rays = 6 + level;
  // The inner radius sits one point outside the disc, so the disc drawn next hides the star's
  // middle but not the notches between the rays. At level 10 the outer radius is 32 + 10 + 12 =
  // 54, which puts the top ray at y = 2, just inside the canvas.
  star(cr, cx, cy, r + 10 + t * 12, r + 1, rays, 0);
  fillAndStroke(cr, mix(hex(0xffd65a), hex(0xff9a3c), t), 2.5);
  ellipsePath(cr, cx, cy, r, r);
  setVerticalGradient(cr, cy - r, cy + r, hex(0xfff0a0), hex(0xffc633));
  cairo_fill_preserve(cr);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  setColour(cr, palette::ink);
  // Both eyes are gathered into one path and painted by a single fill. The mouth and the cheeks
  // then start from an empty path, because cairo_fill clears it.
  ellipsePath(cr, cx - 9, cy - 3, 3, 4);
  ellipsePath(cr, cx + 9, cy - 3, 3, 4);
  cairo_fill(cr);
  cairo_set_line_width(cr, 2.5);
  // With y pointing down, angles from 0.2 to 0.8 pi pass through the lowest point of the circle,
  // so the arc is a smile. Angles above pi would turn it into a frown.
  cairo_arc(cr, cx, cy + 4, 6, 0.2 * M_PI, 0.8 * M_PI);
  cairo_stroke(cr);
  setColour(cr, palette::pink, 0.7);
  ellipsePath(cr, cx - 16, cy + 5, 5, 3);
  ellipsePath(cr, cx + 16, cy + 5, 5, 3);
  cairo_fill(cr);
  // The dots come last because long rays reach into their strip: at level 10 the lowest could
  // extend to y = 110, while the plate starts at y = 100.
  levelPips(cr, 60, 108, level);
  reg.add(csb(format("powerup/shine_%02d.png", level)), std::move(c), {"powerup"});
}

// The water facility: a raincloud; higher levels rain harder and turn the cloud bluer.
void addWater(Registry& reg, int level) {
  auto c = canvas(120, 120);
  cairo_t* cr = c->cr();
  const double t = (level - 1) / 9.0;
  // Integer division adds a drop at every second level: levels 1 and 2 have 3 drops, level 3 has
  // 4, and levels 9 and 10 have 7.
  const int drops = 2 + (level + 1) / 2;
  for (int i = 0; i < drops; ++i) {
    // The drops spread evenly from x = 24 to x = 96 whatever their number, and odd ones hang 14
    // lower. The max keeps the divisor above zero should the count ever fall to one.
    const double x = 24 + i * (72.0 / std::max(1, drops - 1)), y = 70 + (i % 2) * 14;
    cairo_move_to(cr, x, y);
    cairo_curve_to(cr, x - 6, y + 10, x - 6, y + 16, x, y + 16);
    cairo_curve_to(cr, x + 6, y + 16, x + 6, y + 10, x, y);
    cairo_close_path(cr);
    fillAndStroke(cr, hex(0x6cc0f0), 2);
  }
  const Rgb cloud = mix(palette::white, hex(0xcfe9fb), t);
  // Four overlapping ellipses form one path. Stroking it first and filling it afterwards covers
  // the outlines inside the cloud and the inner half of the outer one, leaving a single contour
  // about 3 wide. With the order reversed, the separate ellipses would show.
  ellipsePath(cr, 36, 46, 22, 18);
  ellipsePath(cr, 60, 36, 26, 24);
  ellipsePath(cr, 84, 46, 22, 18);
  ellipsePath(cr, 60, 56, 38, 14);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 6);
  cairo_stroke_preserve(cr);
  setColour(cr, cloud);
  cairo_fill(cr);
  setColour(cr, palette::ink);
  ellipsePath(cr, 52, 44, 3, 3.5);
  ellipsePath(cr, 68, 44, 3, 3.5);
  cairo_fill(cr);
  cairo_set_line_width(cr, 2.5);
  cairo_arc(cr, 60, 48, 5, 0.2 * M_PI, 0.8 * M_PI);
  cairo_stroke(cr);
  levelPips(cr, 60, 108, level);
  reg.add(csb(format("powerup/water_%02d.png", level)), std::move(c), {"powerup"});
}

// This table serves both the machine's body and the seeds in its dome. The indexing below takes
// its remainder by 10, so a change in the number of entries must be made there too.
constexpr std::array<Rgb, 10> kMachineColours = {
    hex(0xb394e6), hex(0x7fc4ec), hex(0x8cc866), hex(0xf2b84b), hex(0xff8fa8),
    hex(0x5fc9a8), hex(0xff9a5a), hex(0x9aa6f0), hex(0xe86a6a), hex(0xf5d94a)};

// The seed machine in the unit square of side s: a capsule dome with cat ears on a rounded base.
// damage 1 … 4 adds cracks, a tilt and bandages.
void drawMachine(cairo_t* cr, double s, int level, int damage) {
  // level must be at least 1: level 0 would give index -1, outside the array. Levels above 10 wrap
  // round to the first colour.
  const Rgb body = kMachineColours[(level - 1) % 10];
  // The outline scales with the machine but never drops below 2.5. The icon at s = 100 would get
  // 1.4 and is raised to 2.5, while the large picture at s = 280 gets 3.92.
  const double line = std::max(2.5, s * 0.014);
  cairo_save(cr);
  // The tilt turns about the middle of the bottom edge, so the machine leans while its foot stays
  // in place. It is set before anything is drawn, which makes the cracks and the bandage lean too.
  // Stage 3 leans left by about 2 degrees and stage 4 right by about 3.
  if (damage >= 3) {
    cairo_translate(cr, s / 2, s);
    cairo_rotate(cr, damage == 3 ? -0.04 : 0.05);
    cairo_translate(cr, -s / 2, -s);
  }
  // side mirrors one set of offsets about the middle: the right ear has its corners at x = 0.66,
  // 0.8 and 0.84, the left at 0.34, 0.2 and 0.16. The ears precede the dome, which then covers
  // their bases.
  for (double side : {-1.0, 1.0}) {
    cairo_move_to(cr, s * (0.5 + side * 0.16), s * 0.12);
    cairo_line_to(cr, s * (0.5 + side * 0.3), s * 0.02);
    cairo_line_to(cr, s * (0.5 + side * 0.34), s * 0.22);
    cairo_close_path(cr);
    fillAndStroke(cr, body, line);
  }
  // The dome reaches down to 0.57 while the base starts at 0.52, so the base, drawn later, hides
  // the dome's lower rim.
  ellipsePath(cr, s * 0.5, s * 0.32, s * 0.32, s * 0.25);
  setColour(cr, hex(0xe6f6ff), 0.95);
  cairo_fill_preserve(cr);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, line);
  cairo_stroke(cr);
  // Seeds inside the dome.
  for (int i = 0; i < 5; ++i) {
    ellipsePath(cr, s * (0.34 + i * 0.08), s * (0.4 - (i % 2) * 0.06), s * 0.04, s * 0.05);
    // The seeds take the five table entries after the body's own, so none has the body's colour.
    // At level 1 the body uses entry 0 and the seeds use 1 to 5; at level 10 the index wraps from
    // 9 to 0.
    fillAndStroke(cr, kMachineColours[(i + level) % 10], line * 0.6);
  }
  ellipsePath(cr, s * 0.4, s * 0.2, s * 0.07, s * 0.04);
  setColour(cr, palette::white, 0.8);
  cairo_fill(cr);
  roundedRect(cr, s * 0.16, s * 0.52, s * 0.68, s * 0.44, s * 0.08);
  setVerticalGradient(cr, s * 0.52, s * 0.96, lighter(body, 0.25), body);
  cairo_fill_preserve(cr);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, line);
  cairo_stroke(cr);
  // Dial, slot and a star per level band.
  ellipsePath(cr, s * 0.5, s * 0.66, s * 0.08, s * 0.08);
  fillAndStroke(cr, palette::cream, line);
  // The dial's mark sets neither colour nor width and takes what the context holds at this point,
  // so a drawing call inserted before it can change its look.
  cairo_move_to(cr, s * 0.5, s * 0.6);
  cairo_line_to(cr, s * 0.5, s * 0.72);
  cairo_stroke(cr);
  roundedRect(cr, s * 0.38, s * 0.8, s * 0.24, s * 0.1, s * 0.03);
  fillAndStroke(cr, darker(body, 0.4), line);
  // Levels 6 to 10 all show five stars. The stripe below sets them apart from level 5, and among
  // themselves they differ by body and seed colours.
  const int stars = std::min(level, 5);
  for (int i = 0; i < stars; ++i) {
    // The row stays centred for any number of stars: two sit 0.035 to either side of the middle,
    // and five run from -0.14 to +0.14.
    star(cr, s * (0.5 + (i - (stars - 1) / 2.0) * 0.07), s * 0.56, s * 0.025, s * 0.011, 5, 0);
    setColour(cr, palette::honey);
    cairo_fill(cr);
  }
  if (level > 5) {
    cairo_rectangle(cr, s * 0.16, s * 0.74, s * 0.68, s * 0.03);
    setColour(cr, palette::honey, 0.9);
    cairo_fill(cr);
  }
  // Damage: cracks on the dome grow with each stage; the last stage gets a bandage.
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, line * 0.8);
  // The damage tests use >=, so marks add up: stage 2 has one crack, stage 3 keeps it and gains
  // two more, and stage 4 keeps all three under a bandage. Stage 1 is the undamaged machine.
  if (damage >= 2) {
    cairo_move_to(cr, s * 0.62, s * 0.1);
    cairo_line_to(cr, s * 0.58, s * 0.2);
    cairo_line_to(cr, s * 0.64, s * 0.26);
    cairo_line_to(cr, s * 0.6, s * 0.34);
    cairo_stroke(cr);
  }
  if (damage >= 3) {
    cairo_move_to(cr, s * 0.24, s * 0.28);
    cairo_line_to(cr, s * 0.32, s * 0.32);
    cairo_line_to(cr, s * 0.3, s * 0.4);
    cairo_line_to(cr, s * 0.38, s * 0.46);
    // A new move_to starts a separate line within the same path, so one stroke draws both the
    // dome's crack and the body's without joining them.
    cairo_move_to(cr, s * 0.7, s * 0.6);
    cairo_line_to(cr, s * 0.76, s * 0.68);
    cairo_line_to(cr, s * 0.72, s * 0.76);
    cairo_stroke(cr);
  }
  if (damage >= 4) {
    cairo_save(cr);
    // The origin moves to the bandage's centre and the rectangle is laid out evenly around it, so
    // the rotation turns it in place. The nested save keeps this turn out of the outer state,
    // which still holds the machine's tilt.
    cairo_translate(cr, s * 0.3, s * 0.64);
    cairo_rotate(cr, -0.6);
    roundedRect(cr, -s * 0.12, -s * 0.035, s * 0.24, s * 0.07, s * 0.02);
    fillAndStroke(cr, hex(0xffe0c4), line * 0.7);
    cairo_restore(cr);
  }
  // This ends the tilt, so the caller gets back the transform it passed in.
  cairo_restore(cr);
}

void addMachineIcon(Registry& reg, int level) {
  auto c = canvas(120, 120);
  cairo_save(c->cr());
  // The 100-point machine covers x 10 to 110 and y 4 to 104 of the icon. The offset is undone
  // before the badge is drawn, so the badge's position is in canvas coordinates.
  cairo_translate(c->cr(), 10, 4);
  drawMachine(c->cr(), 100, level, 1);
  cairo_restore(c->cr());
  levelBadge(c->cr(), 94, 104, level);
  reg.add(csb(format("powerup/mad_%02d.png", level)), std::move(c), {"powerup"});
}

// A switch picture: a pill with a label, bright when on and muted when off.
void addSwitch(Registry& reg, const std::string& path, int w, int h, const std::string& label,
               bool on, const std::vector<std::string>& atlases) {
  auto c = canvas(w, h);
  const Rgb colour = on ? hex(0xf59a3d) : hex(0xd2c6ba);
  buttonBody(c->cr(), 0, 0, w, h, h * 0.4, colour);
  // The label starts at 42% of the height and loses a point at a time until it fills at most 84%
  // of the width. The search stops once the size is 10 or less, so a very long label can still be
  // wider than that.
  double size = h * 0.42;
  while (size > 10 && textWidth(c->cr(), label, size) > w * 0.84) size -= 1;
  text(c->cr(), label, size, w / 2.0, h * 0.45, Align::Centre, on ? palette::white : hex(0xf7f2ec),
       2.5, darker(colour, 0.45));
  // The canvas is moved into the call and must not be used after it. Callers choose the atlases:
  // the menu's switches name two, while the title, setting and shop ones pass an empty list.
  reg.add(path, std::move(c), atlases);
}

// A volume step: speaker bars, as many filled as the step.
void addVolumeStep(Registry& reg, int step, bool on) {
  auto c = canvas(110, 80);
  cairo_t* cr = c->cr();
  const Rgb colour = on ? hex(0x6cbf6a) : hex(0xd2c6ba);
  buttonBody(cr, 0, 0, 110, 80, 26, colour);
  // Step 0 has no bars to fill, so it shows a cross instead. The two move_to calls keep its
  // strokes apart within one path.
  if (step == 0) {
    setColour(cr, palette::white);
    cairo_set_line_width(cr, 6);
    cairo_move_to(cr, 42, 24);
    cairo_line_to(cr, 68, 50);
    cairo_move_to(cr, 68, 24);
    cairo_line_to(cr, 42, 50);
    cairo_stroke(cr);
  } else {
    for (int i = 0; i < 3; ++i) {
      // The bars are 12, 22 and 32 high and share a bottom edge at y = 54, because each starts at
      // 54 minus its height.
      const double bh = 12 + i * 10;
      roundedRect(cr, 30 + i * 18, 54 - bh, 12, bh, 4);
      // Bars below the step are solid white and the rest are a faint dark shade. Step 2 lights the
      // first two, and step 3 lights all three.
      setColour(cr, i < step ? palette::white : darker(colour, 0.2), i < step ? 1.0 : 0.6);
      cairo_fill(cr);
    }
  }
  // The step is padded to two digits, giving names such as sound02_btn_on.png.
  reg.add(csb(format("menu/sound%02d_btn_%s.png", step, on ? "on" : "off")), std::move(c),
          {"menu", "main"});
}

void addLogo(Registry& reg) {
  // The product logo: the name in round letters with three cats peeking over it.
  auto c = canvas(580, 340);
  cairo_t* cr = c->cr();
  const int kinds[3] = {1, 7, 14};
  const double xs[3] = {130, 290, 450}, ys[3] = {120, 96, 120};
  for (int i = 0; i < 3; ++i) drawPeekingCat(cr, xs[i], ys[i], 150, catLook(kinds[i]));
  // The plate ends well above the subtitle under it, so the two never touch.
  roundedRect(cr, 20, 146, 540, 140, 68);
  fillAndStroke(cr, palette::cream, 7);
  text(cr, "Velmora", 116, 290, 216, Align::Centre, palette::coral, 9, palette::ink);
  text(cr, "Velmora", 116, 290, 216, Align::Centre, palette::coral, 4, palette::white);
  // Paws over the plate's edge, in front of the letters' frame.
  for (int i = 0; i < 3; ++i)
    for (double side : {-1.0, 1.0}) {
      ellipsePath(cr, xs[i] + side * 26, 150, 14, 10);
      fillAndStroke(cr, lighter(catLook(kinds[i]).fur, 0.2), 3);
    }
  text(cr, "ネコをそだてよう", 28, 290, 318, Align::Centre, palette::white, 4, palette::ink);
  reg.add(csb("title/title_logo.png"), std::move(c));
}

// The title is built from three pictures so that it reads at every screen shape: the sky with its
// sunburst hangs from the top (behind the logo), the meadow and the row of cats stand on the bottom.
void addTitleBackground(Registry& reg) {
  auto c = canvas(640, 1386);
  cairo_t* cr = c->cr();
  setVerticalGradient(cr, 0, 1386, hex(0xffe3c8), hex(0xffc6a8));
  cairo_paint(cr);
  // Soft sunburst from behind the logo, whose centre is 160 points below the top.
  for (int i = 0; i < 16; ++i) {
    // The rays start pi/8 apart and are pi/16 wide, so rays and gaps are equally broad. Their
    // length of 1600 passes the farthest corner, about 1267 away, so no ray ends inside the
    // picture.
    const double a0 = i * M_PI / 8, a1 = a0 + M_PI / 16;
    cairo_move_to(cr, 320, 160);
    cairo_line_to(cr, 320 + std::cos(a0) * 1600, 160 + std::sin(a0) * 1600);
    cairo_line_to(cr, 320 + std::cos(a1) * 1600, 160 + std::sin(a1) * 1600);
    cairo_close_path(cr);
  }
  setColour(cr, palette::white, 0.22);
  // All the rays are filled in one go, which keeps the translucent white even where they meet at
  // the centre.
  cairo_fill(cr);
  // Kept whole: stored in pieces (1888 to 4448 of them, its sunburst's edges) it drew the same but
  // cost Mesa's llvmpipe about 60 MB more resident memory from the first frame on (docs/memory.md).
  reg.add(csb("title/title_bg.png"), std::move(c));

  auto meadow = canvas(640, 420);
  cr = meadow->cr();
  // Only the area under this curve is painted. Above it the picture stays transparent, so whatever
  // lies behind shows along the hill's edge.
  cairo_move_to(cr, 0, 60);
  cairo_curve_to(cr, 200, 0, 440, 10, 640, 70);
  cairo_line_to(cr, 640, 420);
  cairo_line_to(cr, 0, 420);
  cairo_close_path(cr);
  setVerticalGradient(cr, 0, 420, hex(0xc8e89a), hex(0x9fd070));
  cairo_fill(cr);
  reg.add(csb("title/title_meadow.png"), std::move(meadow));

  // A row of cats sitting on the meadow.
  auto cats = canvas(640, 190);
  cr = cats->cr();
  const int kinds[5] = {3, 12, 25, 38, 46};
  // The cats stand 125 apart, from x = 70 to x = 570, and every other one sits 40 lower. At size
  // 120 the lower ones reach about y = 175 of 190.
  for (int i = 0; i < 5; ++i) drawCat(cr, 70 + i * 125, 75 + (i % 2) * 40, 120, catLook(kinds[i]));
  reg.add(csb("title/title_cats.png"), std::move(cats));
}

void addTitlePieces(Registry& reg) {
  auto touch = canvas(480, 90);
  cairo_t* cr = touch->cr();
  roundedRect(cr, 6, 6, 468, 78, 39);
  setColour(cr, palette::white, 0.85);
  cairo_fill_preserve(cr);
  setColour(cr, palette::coral);
  cairo_set_line_width(cr, 5);
  cairo_stroke(cr);
  text(cr, "タッチしてスタート", 38, 240, 45, Align::Centre, palette::coral, 3, palette::white);
  reg.add(csb("title/touch.png"), std::move(touch));

  auto info = canvas(80, 80);
  cr = info->cr();
  ellipsePath(cr, 40, 40, 34, 34);
  fillAndStroke(cr, hex(0x7cc0e8), 5);
  text(cr, "i", 46, 40, 40, Align::Centre, palette::white, 2, darker(hex(0x7cc0e8), 0.4));
  reg.add(csb("title/info_btn.png"), std::move(info));

  // Here the on flag only picks the look: false gives this button the muted colours, while the
  // next two get the bright ones.
  addSwitch(reg, csb("title/reset_btn.png"), 200, 70, "さいしょから", false, {});
  addSwitch(reg, csb("title/coin_btn.png"), 200, 70, "コイン+", true, {});
  addSwitch(reg, csb("title/transfer_btn.png"), 200, 70, "ひきつぎ", true, {});

  // The studio logo shown before the title.
  auto studio = canvas(400, 220);
  cr = studio->cr();
  // pawPrint only lays down a path, so the colour set after it still applies to the fill.
  pawPrint(cr, 200, 80, 56);
  setColour(cr, palette::coral);
  cairo_fill(cr);
  text(cr, "Velmora Team", 40, 200, 180, Align::Centre, palette::ink);
  // This path is passed as written, without csb(), unlike the other title pictures.
  reg.add("images/logo/picture_logo_brask.png", std::move(studio));
}

void addSettingWindow(Registry& reg) {
  auto c = canvas(560, 700);
  cairo_t* cr = c->cr();
  // The window() helper in pictures_panels.cpp is local to that file and cannot be called from
  // here, so changes to the common window style must be repeated by hand.
  roundedRect(cr, 6, 6, 548, 688, 44);
  fillAndStroke(cr, palette::cream, 6);
  // The tab spans x 150 to 410, centred on the 560-wide window, and is drawn after the body so
  // that it covers the body's top edge.
  roundedRect(cr, 150, -2, 260, 70, 30);
  fillAndStroke(cr, hex(0x7cc0e8), 5);
  text(cr, "せってい", 36, 280, 33, Align::Centre, palette::white, 3, darker(hex(0x7cc0e8), 0.4));
  reg.add(csb("setting/setting_win.png"), std::move(c));
  addSwitch(reg, csb("setting/transfer_btn.png"), 320, 80, "データひきつぎ", true, {});
}

// Furniture: ids 1 … 50, ten per type (1 floor, 2 wall, 3 chest, 4 wall attachment, 5 table).
constexpr std::array<Rgb, 10> kFurnitureColours = {
    hex(0xf2c28a), hex(0xa8d8f0), hex(0xb8e0a0), hex(0xffc2d0), hex(0xd4c2f0),
    hex(0xf5dc8a), hex(0xc8a27a), hex(0x9fd8c8), hex(0xf0a88a), hex(0xe0e0e0)};

// variant must be 0 to 9, as it indexes the colours directly. Drawing starts at the origin and
// fills w by h, so a caller wanting another position must translate first. Any type other than 1
// to 4 is drawn as a table.
void drawFurniture(cairo_t* cr, int type, int variant, double w, double h) {
  const Rgb c = kFurnitureColours[variant];
  const Rgb d = darker(c, 0.25);
  switch (type) {
    case 1:  // floor: planks or tiles
      cairo_rectangle(cr, 0, 0, w, h);
      setColour(cr, c);
      cairo_fill(cr);
      setColour(cr, d, 0.6);
      // The width follows the height but stays at 2 or more: a 360-high floor gets 6-wide lines,
      // while the 80-high thumbnail would get 1.3 and is raised to 2.
      cairo_set_line_width(cr, std::max(2.0, h / 60));
      for (int i = 1; i < 6; ++i) {
        cairo_move_to(cr, 0, h * i / 6);
        cairo_line_to(cr, w, h * i / 6);
      }
      // Odd variants add upright lines and so become tiles; even ones stay planks. Both directions
      // share one stroke, so the translucent lines do not darken where they cross.
      if (variant % 2) {
        for (int i = 1; i < 8; ++i) {
          cairo_move_to(cr, w * i / 8, 0);
          cairo_line_to(cr, w * i / 8, h);
        }
      }
      cairo_stroke(cr);
      break;
    case 2:  // wall: wallpaper with a motif
      cairo_rectangle(cr, 0, 0, w, h);
      setColour(cr, lighter(c, 0.4));
      cairo_fill(cr);
      for (int row = 0; row < 12; ++row)
        for (int col = 0; col < 6; ++col) {
          // Odd rows shift by half a column to stagger the pattern. Their last motif is then
          // centred on the right edge and shows only its left half.
          const double x = (col + 0.5 + (row % 2) * 0.5) * w / 6, y = (row + 0.5) * h / 12;
          const double s = std::min(w, h) / 40;
          // The motif goes by the remainder of three: variants 0, 3, 6 and 9 get hearts, 1, 4 and
          // 7 paws, and 2, 5 and 8 stars. The shapes only add to the path, and one fill after the
          // loops colours them all.
          if (variant % 3 == 0) heart(cr, x, y, s);
          else if (variant % 3 == 1) pawPrint(cr, x, y, s);
          else star(cr, x, y, s, s * 0.45, 5, 0);
        }
      setColour(cr, c);
      cairo_fill(cr);
      break;
    // Chest, attachment and table fill their picture to the edges: the house gives each a
    // collision box of the picture's size, and visitors should rest on what they see.
    case 3:  // chest of drawers on two short feet
      // The 3-point inset leaves room for the outer half of the 4-wide outline, which the
      // picture's edge would otherwise cut off.
      roundedRect(cr, 3, 3, w - 6, h * 0.9 - 3, w * 0.05);
      fillAndStroke(cr, c, 4);
      for (double x : {0.1, 0.78}) {
        // The feet start at 0.88 of the height, just above the body's lower end at 0.9, and stop 3
        // short of the bottom. The right one ends at 0.78 + 0.12 = 0.9 of the width, matching the
        // left one's margin of 0.1.
        roundedRect(cr, w * x, h * 0.88, w * 0.12, h * 0.12 - 3, 3);
        fillAndStroke(cr, d, 3);
      }
      for (int i = 0; i < 3; ++i) {
        roundedRect(cr, w * 0.1, h * (0.1 + i * 0.26), w * 0.8, h * 0.2, 6);
        fillAndStroke(cr, lighter(c, 0.3), 3);
        // The knob's height uses the same 0.26 step as the drawers, which keeps it in the middle
        // of each. Both radii come from the width, so it stays round in a picture that is not
        // square.
        ellipsePath(cr, w * 0.5, h * (0.2 + i * 0.26), w * 0.04, w * 0.04);
        fillAndStroke(cr, d, 2);
      }
      break;
    case 4:  // wall attachment: clock, frame or shelf
      if (variant % 2 == 0) {
        roundedRect(cr, 3, 3, w - 6, h - 6, w * 0.22);
        fillAndStroke(cr, c, 4);
        ellipsePath(cr, w / 2, h / 2, w * 0.36, h * 0.36);
        fillAndStroke(cr, palette::white, 3);
        setColour(cr, palette::ink);
        cairo_set_line_width(cr, 4);
        // The hands point straight up and to the right, so the clock reads three.
        cairo_move_to(cr, w / 2, h / 2);
        cairo_line_to(cr, w / 2, h * 0.28);
        cairo_move_to(cr, w / 2, h / 2);
        cairo_line_to(cr, w * 0.66, h / 2);
        cairo_stroke(cr);
      } else {
        roundedRect(cr, 3, 3, w - 6, h - 6, 8);
        fillAndStroke(cr, c, 4);
        cairo_rectangle(cr, w * 0.14, h * 0.14, w * 0.72, h * 0.72);
        fillAndStroke(cr, palette::sky, 3);
        pawPrint(cr, w / 2, h / 2, w * 0.12);
        setColour(cr, palette::white);
        cairo_fill(cr);
      }
      break;
    default:  // table: the top along the picture's top edge, legs down to its bottom
      for (double x : {0.1, 0.82}) {
        // The legs begin at 0.16 of the height, above the lower edge of the table top. The top is
        // drawn after them and hides the joint.
        roundedRect(cr, w * x, h * 0.16, w * 0.08, h * 0.84 - 3, 4);
        fillAndStroke(cr, d, 3);
      }
      roundedRect(cr, 3, 3, w - 6, h * 0.18, h * 0.06);
      fillAndStroke(cr, c, 4);
      if (variant % 2) {  // a cloth with a scalloped hem
        cairo_move_to(cr, w * 0.08, h * 0.18);
        for (int i = 0; i < 6; ++i) {
          const double x0 = w * (0.08 + i * 0.14);
          // Each of the six scallops is 0.14 of the width, together running from 0.08 to 0.92. A
          // curve covers three quarters of the way to its control points, so the hem hangs to
          // about 0.315 of the height, not 0.36.
          cairo_curve_to(cr, x0, h * 0.36, x0 + w * 0.14, h * 0.36, x0 + w * 0.14, h * 0.18);
        }
        cairo_close_path(cr);
        fillAndStroke(cr, palette::pink, 3);
      }
      break;
  }
}

void addFurniture(Registry& reg) {
  // Large sizes follow the house's wall (640 wide), floor strip and room objects.
  const int largeW[5] = {640, 640, 220, 160, 260}, largeH[5] = {360, 1024, 220, 160, 180};
  for (int id = 1; id <= 50; ++id) {
    // Ids start at 1, hence the subtraction before dividing: id 10 is type 1 with variant 9, id 11
    // is type 2 with variant 0, and id 37 is type 4 with variant 6.
    const int type = (id - 1) / 10 + 1, variant = (id - 1) % 10;
    auto large = canvas(largeW[type - 1], largeH[type - 1]);
    drawFurniture(large->cr(), type, variant, largeW[type - 1], largeH[type - 1]);
    reg.add(format("csb2/room_obj/l/%02d.png", id), std::move(large));
    auto small = canvas(100, 100);
    cairo_t* cr = small->cr();
    roundedRect(cr, 3, 3, 94, 94, 18);
    fillAndStroke(cr, palette::cream, 3);
    // The clip rounds the thumbnail's corners and the translation moves the drawing inside the
    // frame. Both end at the restore. The piece is drawn anew for an 80 by 80 square rather than
    // scaled down, so its proportions differ from the large picture.
    cairo_save(cr);
    roundedRect(cr, 10, 10, 80, 80, 12);
    cairo_clip(cr);
    cairo_translate(cr, 10, 10);
    drawFurniture(cr, type, variant, 80, 80);
    cairo_restore(cr);
    reg.add(format("csb2/room_obj/s/%02d.png", id), std::move(small));
  }
}

void cameraIcon(cairo_t* cr, double s) {
  roundedRect(cr, s * 0.16, s * 0.32, s * 0.68, s * 0.46, 8);
  fillAndStroke(cr, palette::cream, 3);
  // The hump's lower end at 0.36 overlaps the body's top at 0.32, so no gap opens between them.
  // Positions scale with s, but corner radii and line widths are fixed.
  roundedRect(cr, s * 0.36, s * 0.22, s * 0.26, s * 0.14, 4);
  fillAndStroke(cr, palette::cream, 3);
  ellipsePath(cr, s * 0.5, s * 0.55, s * 0.15, s * 0.15);
  fillAndStroke(cr, palette::sky, 3);
}

void addHouseButtons(Registry& reg) {
  auto camera = canvas(110, 110);
  buttonBody(camera->cr(), 0, 0, 110, 110, 33, palette::coral);
  cameraIcon(camera->cr(), 110);
  reg.add("csb2/room/camera_btn.png", std::move(camera));
  // Gravity on: a cat sitting on the floor under a falling arrow; off: the same cat floating in
  // the air between bubbles. The label under it says which, so the switch reads at a glance.
  for (bool on : {true, false}) {
    auto g = canvas(100, 100);
    cairo_t* cr = g->cr();
    buttonBody(cr, 0, 0, 100, 100, 30, on ? hex(0x7cc0e8) : hex(0xd2c6ba));
    const double catY = on ? 50 : 38;
    if (on) {
      setColour(cr, palette::ink);
      cairo_set_line_width(cr, 4);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_move_to(cr, 28, 68);
      cairo_line_to(cr, 72, 68);
      cairo_stroke(cr);
      setColour(cr, palette::white);
      cairo_set_line_width(cr, 4);
      cairo_move_to(cr, 80, 18);
      cairo_line_to(cr, 80, 46);
      cairo_move_to(cr, 73, 39);
      cairo_line_to(cr, 80, 47);
      cairo_line_to(cr, 87, 39);
      cairo_stroke(cr);
    } else {
      for (const auto& b : {std::array<double, 3>{20, 30, 5}, {82, 22, 4}, {78, 54, 6}, {24, 60, 3.5}}) {
        ellipsePath(cr, b[0], b[1], b[2], b[2]);
        setColour(cr, palette::white, 0.9);
        cairo_fill(cr);
      }
    }
    drawCat(cr, 50, catY, 40, catLook(1));
    text(cr, on ? "重力ON" : "重力OFF", 19, 50, 84, Align::Centre, palette::white, 3, palette::ink);
    reg.add(format("csb2/room/gravity_btn_%s.png", on ? "on" : "off"), std::move(g));
  }
  auto bg = canvas(640, 1386);
  cairo_t* cr = bg->cr();
  setColour(cr, hex(0xfff0dc));
  cairo_paint(cr);
  reg.addCompact("csb2/room/room_bg.png", std::move(bg));
}

// The plate of the shop's notice after a purchase: cream with a paw in each corner.
void addShopNotice(Registry& reg) {
  auto c = canvas(520, 140);
  cairo_t* cr = c->cr();
  roundedRect(cr, 4, 4, 512, 132, 28);
  fillAndStroke(cr, palette::cream, 4);
  roundedRect(cr, 14, 14, 492, 112, 20);
  setColour(cr, palette::peach);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  for (double x : {34.0, 486.0}) {
    pawPrint(cr, x, 110, 11);
    setColour(cr, palette::pink, 0.8);
    cairo_fill(cr);
  }
  reg.add(csb("shop/bought_win.png"), std::move(c));
}

void addShopTabs(Registry& reg) {
  // Names go into the file names and labels onto the buttons, so both arrays must keep the same
  // order, which is also that of furniture types 1 to 5.
  const char* names[5] = {"floor", "wall", "box", "goods", "table"};
  const char* labels[5] = {"ゆか", "かべ", "たんす", "かざり", "テーブル"};
  for (int i = 0; i < 5; ++i)
    for (bool on : {true, false})
      addSwitch(reg, csb(format("shop/shoptab_%s_%s.png", names[i], on ? "on" : "off")), 108, 66,
                labels[i], on, {});
  for (bool on : {true, false})
    addSwitch(reg, csb(format("shop/furniture_tab_%s.png", on ? "on" : "off")), 220, 70, "かぐ", on,
              {});
}

}  // namespace

void addPowerupPictures(Registry& reg) {
  // These bounds match the drawing code: level 1 gives the smallest t and the first machine
  // colour, and level 10 gives t = 1 and the last colour.
  for (int level = 1; level <= 10; ++level) {
    addShine(reg, level);
    addWater(reg, level);
    addMachineIcon(reg, level);
  }
}

void addMenuPictures(Registry& reg) {
  for (bool on : {true, false}) {
    addSwitch(reg, csb(format("menu/push_%s_btn.png", on ? "on" : "off")), 240, 76,
              on ? "おしらせ ON" : "おしらせ OFF", on, {"menu", "main"});
    for (int step = 0; step <= 3; ++step) addVolumeStep(reg, step, on);
  }
  addSettingWindow(reg);
}

void addTitlePictures(Registry& reg) {
  addTitleBackground(reg);
  addLogo(reg);
  addTitlePieces(reg);
}

void addMachinePictures(Registry& reg) {
  for (int level = 1; level <= 10; ++level)
    for (int damage = 1; damage <= 4; ++damage) {
      auto c = canvas(300, 320);
      cairo_save(c->cr());
      cairo_translate(c->cr(), 10, 16);
      // The machine takes 280 of the 300 by 320 canvas, leaving 10 at each side, 16 above and 24
      // below. The margins give the tilted stages room to lean.
      drawMachine(c->cr(), 280, level, damage);
      cairo_restore(c->cr());
      reg.add(csb(format("seedobj/%02d_%02d.png", level, damage)), std::move(c));
    }
}

void addHousePictures(Registry& reg) {
  addFurniture(reg);
  addHouseButtons(reg);
  addShopTabs(reg);
  addShopNotice(reg);
}

}  // namespace artgen
