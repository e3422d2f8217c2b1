// The platform's screens that the desktop host draws over the game, in the game's look: the
// stand-in interstitial (a card for the game itself on a warm sky of paw prints), the reward video
// (a screen showing a cat with a play badge, on a night sky), their close button, and the message
// and choice boxes. Texts that change (the countdown, the boxes' titles, questions and choices) are
// labels the host draws over these pictures in the same rounded face.
#include <cmath>

#include "cats.h"
#include "draw_util.h"
#include "pictures.h"

namespace artgen {

namespace {

constexpr int kScreenWidth = 640, kScreenHeight = 1386;  // covers every height up to 9:19.5

// A backdrop with soft prints scattered on a regular, slightly shifted grid.
std::unique_ptr<Canvas> backdrop(Rgb top, Rgb bottom, bool stars) {
  auto c = canvas(kScreenWidth, kScreenHeight);
  cairo_t* cr = c->cr();
  setVerticalGradient(cr, 0, kScreenHeight, top, bottom);
  cairo_paint(cr);
  for (int row = 0; row < 14; ++row) {
    for (int col = 0; col < 5; ++col) {
      const double x = 64 + col * 128 + (row % 2) * 64, y = 50 + row * 100;
      if (stars) {
        star(cr, x, y, 9 + (row + col) % 3 * 3, 4, 5, (row * 7 + col) * 0.3);
        setColour(cr, palette::honey, 0.55);
      } else {
        pawPrint(cr, x, y, 34);
        setColour(cr, palette::white, 0.28);
      }
      cairo_fill(cr);
    }
  }
  return c;
}

void addInterstitial(Registry& reg) {
  reg.addCompact(csb("overlay/ad_bg.png"), backdrop(hex(0xffd9b8), palette::coral, false));

  auto card = canvas(560, 640);
  cairo_t* cr = card->cr();
  roundedRect(cr, 8, 8, 544, 624, 48);
  fillAndStroke(cr, palette::cream, 8);
  // The name on a coral band.
  roundedRect(cr, 36, 36, 488, 150, 36);
  setVerticalGradient(cr, 36, 186, lighter(palette::coral, 0.2), palette::coral);
  cairo_fill_preserve(cr);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 5);
  cairo_stroke(cr);
  text(cr, "Velmora", 96, 280, 118, Align::Centre, palette::white, 8, palette::ink);
  // Three cats on a little meadow.
  roundedRect(cr, 36, 220, 488, 230, 36);
  setVerticalGradient(cr, 220, 450, palette::sky, lighter(palette::sky, 0.5));
  cairo_fill(cr);
  cairo_move_to(cr, 36, 380);
  cairo_curve_to(cr, 200, 350, 360, 350, 524, 380);
  cairo_line_to(cr, 524, 414);
  cairo_curve_to(cr, 524, 434, 510, 450, 488, 450);
  cairo_line_to(cr, 72, 450);
  cairo_curve_to(cr, 50, 450, 36, 434, 36, 414);
  cairo_close_path(cr);
  setColour(cr, palette::grass);
  cairo_fill(cr);
  roundedRect(cr, 36, 220, 488, 230, 36);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 5);
  cairo_stroke(cr);
  const int kinds[3] = {5, 1, 17};
  for (int i = 0; i < 3; ++i) drawCat(cr, 140 + i * 140, 350 - (i == 1) * 14, 130, catLook(kinds[i]));
  text(cr, "ネコをそだてて", 40, 280, 500, Align::Centre, palette::ink);
  text(cr, "ずかんをうめよう！", 40, 280, 556, Align::Centre, palette::coral, 3, palette::white);
  // The card says what it is.
  roundedRect(cr, 24, 596, 74, 30, 12);
  setColour(cr, darker(palette::cream, 0.12));
  cairo_fill(cr);
  text(cr, "広告", 20, 61, 611, Align::Centre, darker(palette::cream, 0.55));
  reg.add(csb("overlay/ad_card.png"), std::move(card));
}

void addRewardVideo(Registry& reg) {
  reg.addCompact(csb("overlay/video_bg.png"), backdrop(hex(0x4a3a78), hex(0x231c3c), true));

  auto screen = canvas(540, 440);
  cairo_t* cr = screen->cr();
  roundedRect(cr, 8, 8, 524, 424, 44);
  fillAndStroke(cr, palette::plum, 8);
  roundedRect(cr, 36, 36, 468, 300, 28);
  setVerticalGradient(cr, 36, 336, hex(0xffe3c8), palette::peach);
  cairo_fill_preserve(cr);
  setColour(cr, palette::ink);
  cairo_set_line_width(cr, 5);
  cairo_stroke(cr);
  drawCat(cr, 190, 210, 170, catLook(8));
  // A round play badge beside the cat.
  ellipsePath(cr, 380, 190, 70, 70);
  fillAndStroke(cr, palette::coral, 6);
  cairo_move_to(cr, 356, 150);
  cairo_line_to(cr, 416, 190);
  cairo_line_to(cr, 356, 230);
  cairo_close_path(cr);
  fillAndStroke(cr, palette::white, 4);
  text(cr, "ごほうびどうが", 40, 270, 386, Align::Centre, palette::white, 5, palette::ink);
  reg.add(csb("overlay/video_card.png"), std::move(screen));
}

void addCloseButton(Registry& reg) {
  auto c = canvas(76, 76);
  cairo_t* cr = c->cr();
  ellipsePath(cr, 38, 38, 32, 32);
  fillAndStroke(cr, palette::white, 5);
  setColour(cr, palette::coral);
  cairo_set_line_width(cr, 9);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 26, 26);
  cairo_line_to(cr, 50, 50);
  cairo_move_to(cr, 50, 26);
  cairo_line_to(cr, 26, 50);
  cairo_stroke(cr);
  reg.add(csb("overlay/close_btn.png"), std::move(c));
}

void addBoxes(Registry& reg) {
  auto box = canvas(512, 240);
  cairo_t* cr = box->cr();
  roundedRect(cr, 6, 6, 500, 228, 36);
  fillAndStroke(cr, palette::cream, 6);
  roundedRect(cr, 18, 18, 476, 204, 26);
  setColour(cr, hex(0xf7c9a4));
  cairo_set_line_width(cr, 3);
  const double dash[2] = {10, 8};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  reg.add(csb("overlay/message_win.png"), std::move(box));

  for (const auto& [name, colour] : {std::pair{"overlay/choice_yes.png", palette::coral},
                                     std::pair{"overlay/choice_no.png", hex(0x9aa4b8)}}) {
    auto button = canvas(210, 66);
    buttonBody(button->cr(), 3, 3, 204, 60, 30, colour);
    reg.add(csb(name), std::move(button));
  }
}

}  // namespace

void addOverlayPictures(Registry& reg) {
  addInterstitial(reg);
  addRewardVideo(reg);
  addCloseButton(reg);
  addBoxes(reg);
}

}  // namespace artgen
