// The field screen and its shared pieces: background, slots, header and footer, the menu, the
// coin display, the guide, pointer, arrows, coin and the screen wipe.
#include <algorithm>
#include <cmath>
#include <functional>

#include "cats.h"
#include "draw_util.h"
#include "pictures.h"

namespace artgen {

namespace {

using Atlases = std::vector<std::string>;

// A rounded button with a centred label.
void addLabelButton(Registry& reg, const std::string& path, int w, int h, Rgb colour,
                    const std::string& label, const Atlases& atlases = {}) {
  // Nothing here checks the label against the button before drawing, so the sizes below follow
  // from w and h alone: a 240 by 76 button gets corners of radius 30.4 and a first text size of
  // 31.92.
  auto c = canvas(w, h);
  buttonBody(c->cr(), 0, 0, w, h, h * 0.4, colour);
  // The size starts at 42% of the height and drops by 1 until the label takes at most 84% of the
  // width, 201.6 on a button 240 wide. The loop also ends once the size is 10 or less, so a label
  // that is still too wide then is drawn too wide.
  double size = h * 0.42;
  while (size > 10 && textWidth(c->cr(), label, size) > w * 0.84) size -= 1;
  // The label's y is 0.45 of the height, a little above the middle: 36 on a button 80 high. The
  // outline is a darker shade of the button's own colour, so it needs no setting per button.
  text(c->cr(), label, size, w / 2.0, h * 0.45, Align::Centre, palette::white, 2.5,
       darker(colour, 0.45));
  // The canvas is given away here, so all drawing has to come before this call; c is empty
  // afterwards.
  reg.add(path, std::move(c), atlases);
}

// A round icon button: an icon drawn by `icon` into the unit square, and an optional caption.
// The largest caption size (at most a fifth of the face) whose text fits the face's width.
// A caption's middle on an icon button, as a share of the button's size.
constexpr double kCaptionY = 0.70;

// The width of a button face (buttonBody of a square of `size`) at height y: its rounded corners
// narrow it towards the bottom edge, inside its outline.
double faceWidthAt(double size, double y) {
  // These figures have to stay in step with the shape addIconButton asks of buttonBody, whose
  // corner radius is also 0.3 of the size. For size 110 the outline is 6.6 and r is 33.
  const double line = std::max(2.0, size * 0.06), r = size * 0.3;
  // The bottom edge lies above the canvas edge by half the outline and a tenth of the size. For
  // 110 that gives bottom 95.7 and cornerY 62.7, the height where the lower corners begin to
  // curve.
  const double bottom = size - line / 2 - size * 0.1, cornerY = bottom - r;
  // Above cornerY the sides are straight, so dy is 0, the inset is 0 and the width is the full
  // 96.8 for size 110.
  const double dy = std::max(0.0, y - cornerY);
  // The inset comes from the corner circle. At y = 77 with size 110, dy is 14.3 and the inset is
  // about 3.3. From the bottom edge down it stays at r, which also keeps the square root away from
  // negative numbers.
  const double inset = dy >= r ? r : r - std::sqrt(r * r - dy * dy);
  // A whole outline width comes off on each side, besides the corner inset. At y = 77 with size
  // 110 this leaves about 90.3.
  return size - line - 2 * inset - line;
}

// The largest caption size whose text, outline included, stays on the face from its top to its
// bottom edge (the corners are narrowest at the text's bottom, about 0.42 of the size below its
// middle), with 2 points to spare on each side.
double fittingSize(cairo_t* cr, const std::string& caption, int size) {
  // Captions start at a fifth of the button, 22 for size 110, so no result is larger than that.
  double ts = size * 0.2;
  // Each step helps twice: the text gets narrower, and its bottom edge moves up to where the face
  // is wider. At 22 on a 110 button the bottom is at y = 86.24 and the face is about 77 wide, so
  // the text may take about 69 after the 8 points for outline and spare room.
  while (ts > 8 && textWidth(cr, caption, ts) + 2 * (2 + 2) > faceWidthAt(size, size * kCaptionY + ts * 0.42))
    ts -= 0.5;
  // At the floor of 8 the search ends whether or not the caption fits, so a very long caption can
  // still be wider than the face.
  return ts;
}

// The caption takes `captionSize` when given (so a row of buttons shares one size), else the
// largest size that fits the face.
void addIconButton(Registry& reg, const std::string& path, int size, Rgb colour,
                   const std::function<void(cairo_t*, double s)>& icon, const std::string& caption,
                   const Atlases& atlases = {}, double captionSize = 0) {
  auto c = canvas(size, size);
  cairo_t* cr = c->cr();
  buttonBody(cr, 0, 0, size, size, size * 0.3, colour);
  // The shift for the icon is undone by the matching restore; without it the caption would be
  // moved as well, and would keep whatever drawing state the icon left behind.
  cairo_save(cr);
  // With a caption the icon shrinks and sits at the top edge: on 110 the box is 74.8, shifted 17.6
  // to the right and 0 down. Without one, a button of 100 gets a box of 90, shifted by 5 and 2.
  const double iconBox = caption.empty() ? size * 0.9 : size * 0.68;
  cairo_translate(cr, (size - iconBox) / 2, caption.empty() ? size * 0.02 : size * 0.0);
  icon(cr, iconBox);
  cairo_restore(cr);
  if (!caption.empty()) {
    // A captionSize of 0 means "not given". A size that is given is used as it stands, without a
    // check that it fits.
    double ts = captionSize > 0 ? captionSize : fittingSize(cr, caption, size);
    // The height kCaptionY and the outline of 2 are the ones fittingSize reckons with; a change
    // here alone would make its answer wrong.
    text(cr, caption, ts, size / 2.0, size * kCaptionY, Align::Centre, palette::white, 2,
         darker(colour, 0.45));
  }
  reg.add(path, std::move(c), atlases);
}

// Like the other icons, this one places its points as shares of s, so it scales with the box,
// while its line widths are fixed and do not. The walls are drawn after the roof because their
// top, at 0.48, has to cover the roof's base line at 0.5.
void houseIcon(cairo_t* cr, double s) {
  cairo_move_to(cr, s * 0.2, s * 0.5);
  cairo_line_to(cr, s * 0.5, s * 0.2);
  cairo_line_to(cr, s * 0.8, s * 0.5);
  cairo_close_path(cr);
  fillAndStroke(cr, palette::coral, 3);
  cairo_rectangle(cr, s * 0.28, s * 0.48, s * 0.44, s * 0.34);
  fillAndStroke(cr, palette::cream, 3);
  roundedRect(cr, s * 0.44, s * 0.6, s * 0.14, s * 0.22, 3);
  fillAndStroke(cr, palette::soil, 2);
  // Cat ears on the roof.
  for (double side : {-1.0, 1.0}) {
    // side mirrors the ear about the middle: the feet and tip lie at x = 0.42, 0.36 and 0.30 on
    // the left, and at 0.58, 0.64 and 0.70 on the right.
    cairo_move_to(cr, s * (0.5 + side * 0.08), s * 0.26);
    cairo_line_to(cr, s * (0.5 + side * 0.14), s * 0.12);
    cairo_line_to(cr, s * (0.5 + side * 0.2), s * 0.34);
    cairo_close_path(cr);
    fillAndStroke(cr, palette::coral, 3);
  }
}

// The soil comes first so that the cat, centred higher at 0.44, is drawn in front of it.
void fieldIcon(cairo_t* cr, double s) {
  ellipsePath(cr, s * 0.5, s * 0.66, s * 0.34, s * 0.13);
  fillAndStroke(cr, palette::soil, 3);
  CatLook look = catLook(1);
  drawCat(cr, s * 0.5, s * 0.44, s * 0.5, look);
}

void seedIcon(cairo_t* cr, double s) {
  for (int i = 0; i < 3; ++i) {
    // The centres are at x = 0.32, 0.50 and 0.68, with the middle one raised from 0.5 to 0.4. The
    // step of 0.18 is less than a seed's width of 0.2, so each seed slightly overlaps the one
    // before it.
    const double x = s * (0.32 + i * 0.18), y = s * (0.5 - (i % 2) * 0.1);
    ellipsePath(cr, x, y, s * 0.1, s * 0.13);
    fillAndStroke(cr, i == 1 ? palette::honey : hex(0xc98a4b), 2.5);
  }
}

// An upward arrow in one closed path: the head spans 0.2 to 0.8, the shaft 0.38 to 0.62, and both
// meet at height 0.46.
void powerupIcon(cairo_t* cr, double s) {
  cairo_move_to(cr, s * 0.5, s * 0.14);
  cairo_line_to(cr, s * 0.8, s * 0.46);
  cairo_line_to(cr, s * 0.62, s * 0.46);
  cairo_line_to(cr, s * 0.62, s * 0.74);
  cairo_line_to(cr, s * 0.38, s * 0.74);
  cairo_line_to(cr, s * 0.38, s * 0.46);
  cairo_line_to(cr, s * 0.2, s * 0.46);
  cairo_close_path(cr);
  fillAndStroke(cr, palette::honey, 3);
}

void bookIcon(cairo_t* cr, double s) {
  roundedRect(cr, s * 0.22, s * 0.18, s * 0.56, s * 0.6, 5);
  fillAndStroke(cr, palette::berry, 3);
  roundedRect(cr, s * 0.3, s * 0.26, s * 0.4, s * 0.44, 3);
  fillAndStroke(cr, palette::cream, 2);
  pawPrint(cr, s * 0.5, s * 0.5, s * 0.1);
  setColour(cr, palette::berry);
  cairo_fill(cr);
}

void shopIcon(cairo_t* cr, double s) {
  cairo_move_to(cr, s * 0.24, s * 0.34);
  cairo_line_to(cr, s * 0.76, s * 0.34);
  cairo_line_to(cr, s * 0.7, s * 0.76);
  cairo_line_to(cr, s * 0.3, s * 0.76);
  cairo_close_path(cr);
  fillAndStroke(cr, palette::sky, 3);
  cairo_set_line_width(cr, 3);
  setColour(cr, palette::ink);
  // Cairo's angles grow clockwise on screen because y points down, so the arc from pi to 2 pi
  // passes over the top and forms the bag's handle.
  cairo_arc(cr, s * 0.5, s * 0.34, s * 0.14, M_PI, 2 * M_PI);
  cairo_stroke(cr);
  heart(cr, s * 0.5, s * 0.54, s * 0.1);
  setColour(cr, palette::berry);
  cairo_fill(cr);
}

void machineIcon(cairo_t* cr, double s) {
  // The ears are drawn before the dome and the body, so the dome covers their inner feet.
  for (double side : {-1.0, 1.0}) {
    cairo_move_to(cr, s * (0.5 + side * 0.1), s * 0.22);
    cairo_line_to(cr, s * (0.5 + side * 0.2), s * 0.1);
    cairo_line_to(cr, s * (0.5 + side * 0.26), s * 0.3);
    cairo_close_path(cr);
    fillAndStroke(cr, palette::plum, 3);
  }
  ellipsePath(cr, s * 0.5, s * 0.38, s * 0.26, s * 0.2);
  fillAndStroke(cr, lighter(palette::sky, 0.4), 3);
  roundedRect(cr, s * 0.24, s * 0.46, s * 0.52, s * 0.34, 6);
  fillAndStroke(cr, palette::plum, 3);
  ellipsePath(cr, s * 0.5, s * 0.63, s * 0.07, s * 0.07);
  fillAndStroke(cr, palette::honey, 2);
}

void menuIcon(cairo_t* cr, double s) {
  setColour(cr, palette::white);
  for (int i = 0; i < 3; ++i) {
    // The bars start at 0.28, 0.45 and 0.62 of the box. Their radius is half their height, which
    // makes the ends fully round.
    roundedRect(cr, s * 0.24, s * (0.28 + i * 0.17), s * 0.52, s * 0.09, s * 0.045);
    cairo_fill(cr);
  }
}

void crownIcon(cairo_t* cr, double s) {
  cairo_move_to(cr, s * 0.22, s * 0.7);
  cairo_line_to(cr, s * 0.18, s * 0.3);
  cairo_line_to(cr, s * 0.36, s * 0.46);
  cairo_line_to(cr, s * 0.5, s * 0.22);
  cairo_line_to(cr, s * 0.64, s * 0.46);
  cairo_line_to(cr, s * 0.82, s * 0.3);
  cairo_line_to(cr, s * 0.78, s * 0.7);
  cairo_close_path(cr);
  fillAndStroke(cr, palette::honey, 3);
}

void coinShape(cairo_t* cr, double cx, double cy, double r) {
  // The darker disc sits 0.08 r lower, and the face drawn over it is slightly flattened, so a rim
  // shows below: 0.12 r, about 4 points for r = 34. A caller has to leave 1.08 r of room under the
  // centre.
  ellipsePath(cr, cx, cy + r * 0.08, r, r);
  setColour(cr, hex(0xd99a1e));
  cairo_fill(cr);
  ellipsePath(cr, cx, cy, r, r * 0.96);
  setVerticalGradient(cr, cy - r, cy + r, hex(0xffe27a), hex(0xf5b82e));
  cairo_fill_preserve(cr);
  setColour(cr, palette::ink);
  // The outline follows the radius but never gets thinner than 2, a floor that takes effect below
  // r = 25. The inner ring has a floor of its own, 1.5, which starts at the same radius.
  cairo_set_line_width(cr, std::max(2.0, r * 0.08));
  cairo_stroke(cr);
  ellipsePath(cr, cx, cy, r * 0.72, r * 0.7);
  setColour(cr, hex(0xe8a625));
  cairo_set_line_width(cr, std::max(1.5, r * 0.06));
  cairo_stroke(cr);
  pawPrint(cr, cx, cy + r * 0.05, r * 0.36);
  setColour(cr, hex(0xe09a1a));
  cairo_fill(cr);
}

void addBackgrounds(Registry& reg) {
  // The field: a meadow under a soft sky, tall enough for 9:19.5 screens at 640 wide.
  auto bg = canvas(640, 1386);
  cairo_t* cr = bg->cr();
  // The sky is painted over the whole canvas, but only its upper part stays visible: the meadow
  // drawn later covers everything below y = 310.
  setVerticalGradient(cr, 0, 400, hex(0xbfe8fb), hex(0xe9f7fd));
  cairo_paint(cr);
  for (int i = 0; i < 4; ++i) {
    const double x = 90 + i * 170, y = 90 + (i % 2) * 60;
    // The three puffs of a cloud form one path with a single fill. Filled one by one at opacity
    // 0.9, their overlaps would show as brighter patches.
    for (int k = 0; k < 3; ++k) ellipsePath(cr, x + k * 34 - 34, y - (k == 1) * 16, 40, 28);
    setColour(cr, palette::white, 0.9);
    cairo_fill(cr);
  }
  cairo_move_to(cr, 0, 300);
  cairo_curve_to(cr, 160, 250, 420, 260, 640, 310);
  cairo_line_to(cr, 640, 1386);
  cairo_line_to(cr, 0, 1386);
  cairo_close_path(cr);
  // The gradient starts at 260, just above the crest of the hill, which the curve puts at about y
  // = 267.
  setVerticalGradient(cr, 260, 1386, hex(0xc8e89a), hex(0x9fd070));
  cairo_fill(cr);
  // Scattered tufts and flowers on a fixed grid, lightly offset.
  for (int row = 0; row < 22; ++row)
    for (int col = 0; col < 8; ++col) {
      // The offsets come from the row and column by remainder, not from a random source, so each
      // run gives the same picture. Row 1, column 4 has the shift 249 % 30 - 15 = -6, hence x =
      // 354, and y = 388 + 127 % 20 = 395.
      const double x = 40 + col * 80 + ((row * 37 + col * 53) % 30) - 15;
      const double y = 340 + row * 48 + ((row * 11 + col * 29) % 20);
      // Flowers win where a cell meets both tests, as row 0, column 0 does. Row 1, column 4 gets a
      // flower because its sum is 5; row 1, column 1 gets a tuft because 3 + 1 divides by 4; other
      // cells, such as row 1, column 2, stay empty.
      if ((row + col) % 5 == 0) {
        for (int p = 0; p < 5; ++p) {
          const double a = p * 2 * M_PI / 5;
          ellipsePath(cr, x + std::cos(a) * 5, y + std::sin(a) * 5, 4, 4);
        }
        // Only sums that divide by 5 get here, so the colour alternates along them: 0 is pink, 5
        // white, 10 pink again.
        setColour(cr, (row + col) % 2 ? palette::white : palette::pink, 0.9);
        cairo_fill(cr);
        ellipsePath(cr, x, y, 3, 3);
        setColour(cr, palette::honey);
        cairo_fill(cr);
      } else if ((row * 3 + col) % 4 == 0) {
        setColour(cr, hex(0x86bf5a), 0.7);
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, x - 6, y + 4);
        cairo_line_to(cr, x - 3, y - 6);
        cairo_move_to(cr, x, y + 4);
        cairo_line_to(cr, x + 1, y - 9);
        cairo_move_to(cr, x + 6, y + 4);
        cairo_line_to(cr, x + 5, y - 5);
        cairo_stroke(cr);
      }
    }
  reg.addCompact(csb("main/bg.png"), std::move(bg));

  // The machine screen: a warm room with a patterned wall and a wooden floor.
  auto tap = canvas(640, 1386);
  // cr still points into the first picture's canvas, which has been handed over, so it must be set
  // anew before anything is drawn.
  cr = tap->cr();
  setVerticalGradient(cr, 0, 1000, hex(0xffe9d2), hex(0xffd9b8));
  cairo_paint(cr);
  for (int row = 0; row < 20; ++row)
    for (int col = 0; col < 7; ++col) {
      // Odd rows shift by 46, half the column step of 92, for a staggered pattern. Their last
      // print is centred at x = 648, past the right edge, so the canvas cuts it off.
      pawPrint(cr, 50 + col * 92 + (row % 2) * 46, 40 + row * 50, 9);
      setColour(cr, hex(0xf7c9a4), 0.6);
      cairo_fill(cr);
    }
  // The floor is painted after the wall, so it covers any part of the lowest prints, centred at y
  // = 990, that reaches below 1000.
  cairo_rectangle(cr, 0, 1000, 640, 386);
  setVerticalGradient(cr, 1000, 1386, hex(0xd9a271), hex(0xb98356));
  cairo_fill(cr);
  setColour(cr, hex(0xa87249), 0.6);
  cairo_set_line_width(cr, 3);
  // Seven board lines from y = 1050 to 1350 gather in one path and are stroked together after the
  // loop.
  for (int i = 1; i < 8; ++i) {
    cairo_move_to(cr, 0, 1000 + i * 50);
    cairo_line_to(cr, 640, 1000 + i * 50);
  }
  cairo_stroke(cr);
  reg.addCompact(csb("main/tap_bg.png"), std::move(tap));
}

void addSlotAndBars(Registry& reg) {
  // One field slot: a tilled soil patch.
  auto mad = canvas(120, 80);
  cairo_t* cr = mad->cr();
  // The dark ellipse lies 4 points lower than the one drawn over it, so only a thin crescent of it
  // shows as the patch's front edge.
  ellipsePath(cr, 60, 44, 56, 30);
  setColour(cr, hex(0x8f5f3c));
  cairo_fill(cr);
  ellipsePath(cr, 60, 40, 56, 30);
  setVerticalGradient(cr, 10, 70, hex(0xc48a5c), hex(0xa87048));
  cairo_fill_preserve(cr);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  setColour(cr, hex(0x8f5f3c), 0.6);
  for (int i = -1; i <= 1; ++i) {
    // The furrows are at y = 30, 40 and 50, each starting 4 points further right than the last: x
    // = 36, 40 and 44. They use the line width of 3 set for the outline above.
    cairo_move_to(cr, 40 + i * 4, 30 + (i + 1) * 10);
    cairo_line_to(cr, 80 + i * 4, 30 + (i + 1) * 10);
  }
  cairo_stroke(cr);
  reg.add(csb("main/mad.png"), std::move(mad));

  auto header = canvas(640, 110);
  cr = header->cr();
  // The shape begins outside the canvas at the left, right and top, so no outline appears there;
  // only the lower edge at y = 100 and the ends of its corners are visible.
  roundedRect(cr, -20, -40, 680, 140, 40);
  setVerticalGradient(cr, 0, 100, hex(0xffd9a8), hex(0xffc086));
  cairo_fill_preserve(cr);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  for (int i = 0; i < 9; ++i) {
    ellipsePath(cr, 36 + i * 71, 92, 14, 6);
    setColour(cr, palette::white, 0.35);
    cairo_fill(cr);
  }
  reg.add(csb("main/header_bg.png"), std::move(header));

  auto footer = canvas(640, 150);
  cr = footer->cr();
  // The reverse of the header: the shape runs down to y = 190 on a canvas 150 high, so only its
  // upper edge is visible.
  roundedRect(cr, -20, 10, 680, 180, 40);
  setVerticalGradient(cr, 10, 150, hex(0xffe6c4), hex(0xffcf9c));
  cairo_fill_preserve(cr);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  reg.add(csb("main/footer_bg.png"), std::move(footer));

  // The coin display: a pill with the coin on its left; the layout's text fills the rest.
  auto coinWin = canvas(300, 70);
  cr = coinWin->cr();
  roundedRect(cr, 16, 10, 280, 52, 26);
  fillAndStroke(cr, palette::cream, 4);
  // The coin is drawn over the pill and reaches out beyond its left end: it starts at about x = 7,
  // the pill at 16.
  coinShape(cr, 36, 36, 28);
  reg.add(csb("main/coin_win.png"), std::move(coinWin));

  auto menuWin = canvas(280, 330);
  cr = menuWin->cr();
  roundedRect(cr, 4, 4, 272, 322, 30);
  fillAndStroke(cr, palette::cream, 5);
  roundedRect(cr, 16, 16, 248, 298, 22);
  setColour(cr, hex(0xf7c9a4));
  cairo_set_line_width(cr, 3);
  const double dash[2] = {10, 8};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_stroke(cr);
  // The dash pattern is part of the context's state and would carry over to later strokes on this
  // canvas.
  cairo_set_dash(cr, nullptr, 0, 0);
  reg.add(csb("main/menu_win.png"), std::move(menuWin));

  auto gageBg = canvas(400, 44);
  roundedRect(gageBg->cr(), 3, 3, 394, 38, 19);
  fillAndStroke(gageBg->cr(), hex(0xf3e3cf), 4);
  reg.add(csb("main/gage_bg.png"), std::move(gageBg));
  // The bar is 16 points smaller than its track both ways, so centred on it there are 8 points on
  // each side.
  auto gageBar = canvas(384, 28);
  roundedRect(gageBar->cr(), 0, 0, 384, 28, 14);
  setVerticalGradient(gageBar->cr(), 0, 28, hex(0xffb3c4), palette::berry);
  cairo_fill(gageBar->cr());
  reg.add(csb("main/gage_bar.png"), std::move(gageBar));

  auto seedWin = canvas(180, 180);
  cr = seedWin->cr();
  roundedRect(cr, 4, 4, 172, 172, 40);
  fillAndStroke(cr, palette::cream, 5);
  reg.add(csb("main/seed_win.png"), std::move(seedWin));
}

void addFieldButtons(Registry& reg) {
  addIconButton(reg, csb("main/house_btn.png"), 100, palette::coral, houseIcon, "");
  addIconButton(reg, csb("main/field_btn.png"), 110, palette::leaf, fieldIcon, "はたけ", {"main"});
  // The footer's five labels share one size: the one that fits the longest.
  const double footerCaption = [] {
    Canvas probe(110, 110);
    // The start value only has to exceed each possible result; fittingSize gives at most 22 for a
    // button of 110.
    double ts = 110;
    // These captions repeat the ones passed to the five buttons below. A changed label must be
    // changed in both places, or the shared size is no longer worked out for it.
    for (const char* caption : {"たね", "パワーアップ", "ネコ図鑑", "ショップ", "マシーン"})
      ts = std::min(ts, fittingSize(probe.cr(), caption, 110));
    return ts;
  }();
  // The empty list stands for "no atlases" and is needed here only to reach the last parameter,
  // the shared caption size.
  addIconButton(reg, csb("main/seed_btn.png"), 110, hex(0xf2a65a), seedIcon, "たね", {}, footerCaption);
  addIconButton(reg, csb("main/powerup_btn.png"), 110, hex(0xf5b83d), powerupIcon, "パワーアップ", {}, footerCaption);
  addIconButton(reg, csb("main/book_btn.png"), 110, palette::berry, bookIcon, "ネコ図鑑", {}, footerCaption);
  addIconButton(reg, csb("main/shop_btn.png"), 110, hex(0x5fb0e0), shopIcon, "ショップ", {}, footerCaption);
  addIconButton(reg, csb("main/move_btn.png"), 110, palette::plum, machineIcon, "マシーン", {}, footerCaption);
  addIconButton(reg, csb("main/menu_btn.png"), 90, hex(0xe8946a), menuIcon, "");
  addIconButton(reg, csb("main/ranking_btn.png"), 90, hex(0xf5b83d), crownIcon, "");
  addLabelButton(reg, csb("main/setting_btn.png"), 240, 76, hex(0x7cc0e8), "せってい");
  addLabelButton(reg, csb("main/help_btn.png"), 240, 76, hex(0xe8946a), "タイトルへ");
  addLabelButton(reg, csb("main/navi_btn.png"), 200, 70, palette::leaf, "ヒント");
}

// The guide character, ねこ博士: a cream cat in a lab coat with round glasses.
void drawDoctor(cairo_t* cr, double cx, double cy, double size) {
  CatLook look = catLook(2);
  look.coat = Coat::Plain;
  look.accessory = Accessory::Glasses;
  look.accessoryColour = hex(0x8a5a3a);
  drawCat(cr, cx, cy, size, look);
  // The lab coat over the body: white sides with a V opening, stopping above the feet.
  const double u = size / 2.0 * 0.94;
  const double bx = cx, by = cy + 0.5 * u, rx = 0.5 * u, ry = 0.42 * u;
  cairo_save(cr);
  ellipsePath(cr, bx, by, rx, ry);
  // From here to the restore, nothing can be painted outside the body's ellipse, which trims the
  // plain rectangle below to a rounded coat.
  cairo_clip(cr);
  // The height of 1.55 ry ends the white at by + 0.55 ry, the same height as the hem line stroked
  // further down.
  cairo_rectangle(cr, bx - rx, by - ry, rx * 2, ry * 1.55);
  cairo_move_to(cr, bx - rx * 0.34, by - ry);
  cairo_line_to(cr, bx, by + ry * 0.3);
  cairo_line_to(cr, bx + rx * 0.34, by - ry);
  cairo_close_path(cr);
  // With even-odd, the triangle inside the rectangle counts as a hole, so the cat's own coat shows
  // through the V. The rule is read when filling, so it may be set after the path is built.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  setColour(cr, palette::white);
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 3);
  cairo_move_to(cr, bx - rx * 0.34, by - ry);
  cairo_line_to(cr, bx, by + ry * 0.3);
  cairo_line_to(cr, bx + rx * 0.34, by - ry);
  cairo_move_to(cr, bx - rx, by + ry * 0.55);
  cairo_line_to(cr, bx + rx, by + ry * 0.55);
  cairo_stroke(cr);
  cairo_restore(cr);
  // The body's outline is stroked after the restore because the clip would have cut away its outer
  // half.
  ellipsePath(cr, bx, by, rx, ry);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  roundedRect(cr, bx + rx * 0.45, by - ry * 0.4, rx * 0.08, ry * 0.4, 2);
  fillAndStroke(cr, palette::sky, 1.5);
}

void addGuidePictures(Registry& reg) {
  auto chara = canvas(220, 240);
  drawDoctor(chara->cr(), 110, 124, 216);
  reg.add(csb("common/navi_chara.png"), std::move(chara));

  // The speech bubble, its tail pointing down-left towards the character.
  auto bubble = canvas(600, 260);
  cairo_t* cr = bubble->cr();
  roundedRect(cr, 6, 6, 588, 210, 40);
  cairo_move_to(cr, 90, 214);
  cairo_line_to(cr, 70, 254);
  cairo_line_to(cr, 140, 214);
  setColour(cr, palette::white);
  cairo_fill(cr);
  roundedRect(cr, 6, 6, 588, 210, 40);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 5);
  cairo_stroke(cr);
  // The tail's outline is left as an open path, so the stroke draws its two sides but no line
  // across the mouth.
  cairo_move_to(cr, 90, 216);
  cairo_line_to(cr, 70, 254);
  cairo_line_to(cr, 140, 216);
  cairo_stroke(cr);
  cairo_move_to(cr, 92, 212);
  cairo_line_to(cr, 138, 212);
  setColour(cr, palette::white);
  cairo_set_line_width(cr, 6);
  cairo_stroke(cr);
  reg.add(csb("common/navi_win.png"), std::move(bubble));

  addLabelButton(reg, csb("common/back_btn.png"), 120, 70, palette::coral, "つぎへ");
}

void addPointerAndArrows(Registry& reg) {
  // The pointer is anchored at its top-left corner, so the fingertip is there.
  auto finger = canvas(110, 130);
  cairo_t* cr = finger->cr();
  cairo_save(cr);
  // The hand is drawn with the fingertip at its own origin, so this shift alone decides where the
  // tip lands: (14, 6). The negative turn of 0.45, about 26 degrees, swings the rest of the hand
  // down and to the right of it.
  cairo_translate(cr, 14, 6);
  cairo_rotate(cr, -0.45);
  cairo_scale(cr, 0.9, 0.9);
  roundedRect(cr, -11, 0, 22, 64, 11);  // the pointing finger
  fillAndStroke(cr, palette::white, 4);
  roundedRect(cr, -16, 44, 60, 52, 22);  // the fist
  fillAndStroke(cr, palette::white, 4);
  roundedRect(cr, -11, 0, 22, 40, 11);  // the finger again, over the fist's outline
  setColour(cr, palette::white);
  cairo_fill(cr);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 3);
  for (int i = 0; i < 2; ++i) {
    cairo_move_to(cr, 16 + i * 12, 50);
    cairo_line_to(cr, 16 + i * 12, 62);
  }
  cairo_stroke(cr);
  roundedRect(cr, -16, 92, 60, 16, 6);
  fillAndStroke(cr, palette::coral, 3);
  cairo_restore(cr);
  reg.add(csb("common/finger_cursol.png"), std::move(finger), {"common", "main"});

  for (int dir : {-1, 1}) {
    // Slim, so that at the edges of a panel they overlap the outer entries as little as possible.
    auto arrow = canvas(36, 80);
    cr = arrow->cr();
    // The two arrows mirror each other on the 36 wide canvas: tip 5 and base 29 for the left one,
    // 31 and 7 for the right.
    const double tip = dir < 0 ? 5 : 31, base = dir < 0 ? 29 : 7;
    cairo_move_to(cr, tip, 40);
    cairo_line_to(cr, base, 8);
    // Both control points are the same, so the back edge bulges away from the tip by three
    // quarters of 5 points: to x = 32.75 on the left arrow, which leaves room for the outline
    // inside the canvas.
    cairo_curve_to(cr, base - dir * 5, 40, base - dir * 5, 40, base, 72);
    cairo_close_path(cr);
    setColour(cr, palette::coral);
    cairo_fill_preserve(cr);
    setColour(cr, palette::ink);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    reg.add(csb(dir < 0 ? "common/left_cursol.png" : "common/right_cursol.png"), std::move(arrow),
            {"common"});
  }

  auto coin = canvas(80, 80);
  coinShape(coin->cr(), 40, 38, 34);
  reg.add(csb("common/money_icon_l.png"), std::move(coin), {"common"});
}

void addSharedPanelPictures(Registry& reg) {
  // A generic panel window and the buttons the panels share.
  auto win = canvas(600, 760);
  cairo_t* cr = win->cr();
  roundedRect(cr, 6, 6, 588, 748, 44);
  fillAndStroke(cr, palette::cream, 6);
  roundedRect(cr, 22, 22, 556, 716, 32);
  setColour(cr, hex(0xf7c9a4));
  cairo_set_line_width(cr, 4);
  const double dash[2] = {14, 10};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  // The prints stand at x = 60, 220, 380 and 540, evenly about the middle of the window at 300.
  for (int i = 0; i < 4; ++i) {
    pawPrint(cr, 60 + i * 160, 726, 9);
    setColour(cr, hex(0xf7c9a4));
    cairo_fill(cr);
  }
  reg.add(csb("common/panel_win.png"), std::move(win));

  auto small = canvas(600, 320);
  cr = small->cr();
  roundedRect(cr, 6, 6, 588, 308, 40);
  fillAndStroke(cr, palette::cream, 6);
  reg.add(csb("common/panel_win_s.png"), std::move(small));

  auto close = canvas(80, 80);
  cr = close->cr();
  ellipsePath(cr, 40, 40, 34, 34);
  fillAndStroke(cr, palette::coral, 5);
  setColour(cr, palette::white);
  cairo_set_line_width(cr, 9);
  cairo_move_to(cr, 27, 27);
  cairo_line_to(cr, 53, 53);
  cairo_move_to(cr, 53, 27);
  cairo_line_to(cr, 27, 53);
  cairo_stroke(cr);
  reg.add(csb("common/close_btn.png"), std::move(close));

  addLabelButton(reg, csb("common/ok_btn.png"), 200, 80, palette::leaf, "OK");
  addLabelButton(reg, csb("common/buy_btn.png"), 160, 70, hex(0xf5a83d), "かう");
  // The same size and label as the button before it, in a grey tone, so one can replace the other
  // without any shift in the layout.
  addLabelButton(reg, csb("common/buy_btn_off.png"), 160, 70, hex(0xc4b8ac), "かう");
  addLabelButton(reg, csb("common/movie_btn.png"), 260, 80, palette::berry, "どうがをみる");
  addLabelButton(reg, csb("common/skip_btn.png"), 200, 70, hex(0xb0a090), "スキップ");
  addLabelButton(reg, csb("common/share_btn.png"), 200, 70, hex(0x5fb0e0), "シェア");
  addLabelButton(reg, csb("common/post_btn.png"), 200, 70, hex(0x7cc0e8), "とうこう");
  addLabelButton(reg, csb("common/save_btn.png"), 200, 70, palette::leaf, "ほぞん");
  addLabelButton(reg, csb("common/prev_btn.png"), 120, 70, hex(0x7cc0e8), "まえ");
  addLabelButton(reg, csb("common/next_btn.png"), 120, 70, hex(0x7cc0e8), "つぎ");
  addLabelButton(reg, csb("common/return_btn.png"), 200, 70, hex(0xe8946a), "もどる");

  // The discovery panel's banner.
  auto banner = canvas(460, 110);
  cr = banner->cr();
  cairo_move_to(cr, 10, 20);
  cairo_line_to(cr, 450, 20);
  // The point at mid-height lies 30 points inside the corners, here and on the left side, which
  // gives the ribbon its notched ends. The text is centred on the same height, 55.
  cairo_line_to(cr, 420, 55);
  cairo_line_to(cr, 450, 90);
  cairo_line_to(cr, 10, 90);
  cairo_line_to(cr, 40, 55);
  cairo_close_path(cr);
  fillAndStroke(cr, palette::berry, 5);
  text(cr, "はっけん!", 44, 230, 55, Align::Centre, palette::white, 3, darker(palette::berry, 0.4));
  reg.add(csb("common/new_banner.png"), std::move(banner));
}

}  // namespace

// The names given here are the ones the generators list when they add a picture, such as "main" or
// "common", so both spellings must agree. main() calls this before any generator.
void defineAtlases(Registry& reg) {
  reg.defineAtlas("clash", {csb("clash/CrashPlist.plist"), csb("clash/CrashPlist.png")});
  reg.defineAtlas("seed", {csb("seed/SeedPlist.plist"), csb("seed/SeedPlist.png")});
  reg.defineAtlas("main", {csb("main/MainPlist.plist"), csb("main/MainPlist.png")});
  reg.defineAtlas("common", {csb("common/CommonPlist.plist"), csb("common/CommonPlist.png")});
  reg.defineAtlas("powerup", {csb("powerup/PowerupPlist.plist"), csb("powerup/PowerupPlist.png")});
  reg.defineAtlas("objs", {csb("obj/s/ObjSPlist.plist"), csb("obj/s/ObjSPlist.png")});
  reg.defineAtlas("menu", {csb("menu/MenuPlist.plist"), csb("menu/MenuPlist.png")});
}

// The helpers share nothing but the registry: each creates its own canvases and hands them over
// before it returns.
void addFieldPictures(Registry& reg) {
  addBackgrounds(reg);
  addSlotAndBars(reg);
  addFieldButtons(reg);
}

void addCommonPictures(Registry& reg) {
  addGuidePictures(reg);
  addPointerAndArrows(reg);
  addSharedPanelPictures(reg);
}

void addWipePictures(Registry& reg) {
  // A closing iris in the shape of a cat's head: 01 is fully open, 07 covers the screen.
  constexpr int W = 640, H = 1386;
  // One radius for each frame, so the count must match the loop. At 1200 the whole screen lies
  // inside the head and no curtain is seen; at 560 the curtain shows only above and below.
  const double radius[7] = {1200, 560, 380, 240, 130, 50, 0};
  for (int i = 0; i < 7; ++i) {
    auto c = canvas(W, H);
    cairo_t* cr = c->cr();
    // The screen rectangle and the head share one path, and even-odd fills only what lies in
    // exactly one of them. Parts of a large head beyond the rectangle would be filled too, but
    // they fall outside the canvas.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, W, H);
    const double r = radius[i], cx = W / 2.0, cy = H / 2.0;
    // A radius of 0 adds no head, so the last frame is the plain filled rectangle.
    if (r > 0) {
      cairo_new_sub_path(cr);
      // Head outline with two ears, traced as one closed path so even-odd cuts it out.
      cairo_move_to(cr, cx - r * 0.95, cy);
      cairo_curve_to(cr, cx - r * 0.95, cy - r * 0.5, cx - r * 0.8, cy - r * 0.7, cx - r * 0.7,
                     cy - r * 0.78);
      // The ear tips are the farthest points of the outline: 0.62 r to the side and 1.3 r up,
      // about 1.44 r from the centre.
      cairo_line_to(cr, cx - r * 0.62, cy - r * 1.3);
      cairo_line_to(cr, cx - r * 0.25, cy - r * 0.92);
      cairo_curve_to(cr, cx - r * 0.1, cy - r * 0.95, cx + r * 0.1, cy - r * 0.95, cx + r * 0.25,
                     cy - r * 0.92);
      cairo_line_to(cr, cx + r * 0.62, cy - r * 1.3);
      cairo_line_to(cr, cx + r * 0.7, cy - r * 0.78);
      cairo_curve_to(cr, cx + r * 0.8, cy - r * 0.7, cx + r * 0.95, cy - r * 0.5, cx + r * 0.95, cy);
      cairo_curve_to(cr, cx + r * 0.95, cy + r * 0.6, cx + r * 0.5, cy + r * 0.85, cx,
                     cy + r * 0.85);
      cairo_curve_to(cr, cx - r * 0.5, cy + r * 0.85, cx - r * 0.95, cy + r * 0.6, cx - r * 0.95, cy);
      cairo_close_path(cr);
    }
    setColour(cr, hex(0xf08a6c));
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // Paw prints on the closing curtain, only where it is opaque (clip to the filled area).
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (int row = 0; row < 16; ++row)
      for (int col = 0; col < 6; ++col) {
        const double x = 60 + col * 104 + (row % 2) * 52, y = 50 + row * 88;
        const double dx = x - cx, dy = y - cy;
        // No clip is set; prints are kept off the opening by distance. One is skipped when its
        // centre is within 1.55 r, just beyond the ear tips: 372 for r = 240. For 560 the limit is
        // 868, farther than any print, so the first two frames have none. At radius 0 the test is
        // off and all prints are drawn.
        if (r > 0 && dx * dx + dy * dy < (r * 1.55) * (r * 1.55)) continue;
        pawPrint(cr, x, y, 14);
        setColour(cr, hex(0xf6a88f));
        cairo_fill(cr);
      }
    // The number counts from 1 and has two digits, so the frames are named wipe01 to wipe07.
    reg.addCompact(csb(format("common/wipe%02d.png", i + 1)), std::move(c));
  }
}

}  // namespace artgen
