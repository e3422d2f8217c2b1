// Panel pictures: windows for the seed, upgrade, book, detail, discovery, bonus, furniture,
// camera and shop panels, and the pieces inside them.
#include <cmath>

#include "draw_util.h"
#include "pictures.h"

namespace artgen {

namespace {

// A cream window with a dashed inner border; with a title, a coloured tab at the top carries it.
std::unique_ptr<Canvas> window(int w, int h, const std::string& title, Rgb tab) {
  auto c = canvas(w, h);
  cairo_t* cr = c->cr();
  const double top = title.empty() ? 6 : 34;
  roundedRect(cr, 6, top, w - 12, h - top - 6, 40);
  fillAndStroke(cr, palette::cream, 6);
  roundedRect(cr, 20, top + 14, w - 40, h - top - 34, 30);
  setColour(cr, hex(0xf7c9a4));
  cairo_set_line_width(cr, 4);
  const double dash[2] = {14, 10};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  if (!title.empty()) {
    const double tw = std::max(220.0, textWidth(cr, title, 36) + 80);
    roundedRect(cr, (w - tw) / 2, 2, tw, 64, 30);
    fillAndStroke(cr, tab, 5);
    text(cr, title, 36, w / 2.0, 34, Align::Centre, palette::white, 3, darker(tab, 0.4));
  }
  return c;
}

// A plain rounded box for texts inside a window.
std::unique_ptr<Canvas> box(int w, int h, Rgb fill) {
  auto c = canvas(w, h);
  roundedRect(c->cr(), 3, 3, w - 6, h - 6, std::min(h / 2.0, 24.0));
  fillAndStroke(c->cr(), fill, 4);
  return c;
}

// A sheet that rises from the bottom edge of the screen (its bottom corners square).
std::unique_ptr<Canvas> bottomSheet(int w, int h, Rgb fill) {
  auto c = canvas(w, h);
  cairo_t* cr = c->cr();
  roundedRect(cr, 3, 3, w - 6, h + 60, 44);
  fillAndStroke(cr, fill, 6);
  return c;
}

void addSeedPanel(Registry& reg) {
  reg.add(csb("seed/seed_panel.png"), bottomSheet(640, 180, palette::cream));
  reg.add(csb("seed/seed_entry.png"), box(110, 130, hex(0xfff9ef)));
}

void addPowerupPanel(Registry& reg) {
  reg.add(csb("powerup/powerup_win.png"), window(600, 820, "パワーアップ", hex(0xf5b83d)));
  reg.add(csb("powerup/row_bg.png"), box(540, 200, hex(0xfff9ef)));
}

void addBookPanels(Registry& reg) {
  reg.add(csb("book/book_bg.png"), window(620, 940, "ネコ図鑑", palette::berry));
  reg.add(csb("book/book_wall.png"), box(580, 700, hex(0xfff9ef)));
  reg.add(csb("book/unit_slot.png"), box(180, 220, palette::white));
  reg.add(csb("book/comp_win.png"), box(320, 70, hex(0xffe0e8)));
  reg.add(csb("book/detail_bg.png"), window(600, 900, "", palette::berry));
  reg.add(csb("book/name_win.png"), box(440, 76, hex(0xffe0e8)));
  reg.add(csb("book/info_win.png"), box(520, 170, palette::white));
  reg.add(csb("book/status_win.png"), box(520, 110, hex(0xfff9ef)));
}

void addDiscoveryAndBonus(Registry& reg) {
  // Rays behind a newly found cat.
  auto rays = canvas(600, 600);
  cairo_t* cr = rays->cr();
  cairo_pattern_t* glow = cairo_pattern_create_radial(300, 300, 40, 300, 300, 300);
  cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.95, 0.7, 0.95);
  cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.85, 0.6, 0);
  for (int i = 0; i < 12; ++i) {
    const double a0 = i * M_PI / 6, a1 = a0 + M_PI / 12;
    cairo_move_to(cr, 300, 300);
    cairo_line_to(cr, 300 + std::cos(a0) * 300, 300 + std::sin(a0) * 300);
    cairo_line_to(cr, 300 + std::cos(a1) * 300, 300 + std::sin(a1) * 300);
    cairo_close_path(cr);
  }
  cairo_set_source(cr, glow);
  cairo_fill(cr);
  ellipsePath(cr, 300, 300, 300, 300);
  cairo_set_source(cr, glow);
  cairo_paint_with_alpha(cr, 0.5);
  cairo_pattern_destroy(glow);
  reg.add(csb("new/rays.png"), std::move(rays));
  reg.add(csb("new/name_win.png"), box(440, 76, hex(0xffe0e8)));
  reg.add(csb("new/info_win.png"), box(520, 170, palette::white));

  // A four-pointed twinkle in white with a soft halo; the layout tints it.
  auto sparkle = canvas(64, 64);
  cr = sparkle->cr();
  cairo_pattern_t* halo = cairo_pattern_create_radial(32, 32, 2, 32, 32, 30);
  cairo_pattern_add_color_stop_rgba(halo, 0, 1, 1, 1, 0.8);
  cairo_pattern_add_color_stop_rgba(halo, 1, 1, 1, 1, 0);
  cairo_set_source(cr, halo);
  cairo_paint(cr);
  cairo_pattern_destroy(halo);
  star(cr, 32, 32, 30, 6, 4, 0);
  setColour(cr, palette::white);
  cairo_fill(cr);
  reg.add(csb("new/sparkle.png"), std::move(sparkle));

  // One piece of confetti, white so that the layout can tint each piece its own colour.
  auto confetti = canvas(20, 32);
  roundedRect(confetti->cr(), 2, 2, 16, 28, 5);
  fillAndStroke(confetti->cr(), palette::white, 2, hex(0xd8d0c8));
  reg.add(csb("new/confetti.png"), std::move(confetti));

  reg.add(csb("common/bonus_win.png"), window(560, 620, "ボーナス", palette::berry));
}

void addHousePanels(Registry& reg) {
  reg.add(csb("room/furniture_win.png"), bottomSheet(640, 240, palette::cream));
  reg.add(csb("room/camera_win.png"), window(600, 860, "しゃしん", palette::coral));
  reg.add(csb("room/photo_frame.png"), box(520, 560, palette::white));
  // The shop's header is its furniture tab, which sits on the window's top edge.
  reg.add(csb("shop/shop_win.png"), window(600, 900, "", hex(0x5fb0e0)));
  // One row of the shop's list, a little lower than the list's 120-point rows.
  reg.add(csb("shop/obj_row.png"), box(560, 112, hex(0xfff9ef)));
}

// A rounded button with a centred label that fits its face.
std::unique_ptr<Canvas> labelButton(int w, int h, Rgb colour, const std::string& label, Rgb ink = palette::white) {
  auto c = canvas(w, h);
  buttonBody(c->cr(), 0, 0, w, h, h * 0.4, colour);
  double size = h * 0.4;
  while (size > 10 && textWidth(c->cr(), label, size) > w * 0.84) size -= 1;
  text(c->cr(), label, size, w / 2.0, h * 0.45, Align::Centre, ink, 2.5, darker(colour, 0.45));
  return c;
}

// The transfer panel: its window, the two tabs (bright when chosen), the boxes the code and the
// password are typed into, and its buttons.
void addTransferPanel(Registry& reg) {
  const Rgb sky = hex(0x7cc0e8);
  reg.add(csb("transfer/transfer_win.png"), window(600, 800, "データひきつぎ", sky));
  for (bool on : {true, false}) {
    const Rgb tab = on ? hex(0xf59a3d) : hex(0xd2c6ba);
    const char* state = on ? "on" : "off";
    reg.add(csb(format("transfer/tab_issue_%s.png", state)),
            labelButton(250, 70, tab, "コードをはっこう", on ? palette::white : hex(0xf7f2ec)));
    reg.add(csb(format("transfer/tab_enter_%s.png", state)),
            labelButton(250, 70, tab, "コードをにゅうりょく", on ? palette::white : hex(0xf7f2ec)));
  }
  reg.add(csb("transfer/field_box.png"), box(440, 76, palette::white));
  reg.add(csb("transfer/code_box.png"), box(360, 84, hex(0xfff2c2)));
  reg.add(csb("transfer/issue_btn.png"), labelButton(260, 80, palette::leaf, "はっこうする"));
  reg.add(csb("transfer/redeem_btn.png"), labelButton(260, 80, palette::coral, "ひきつぐ"));
  reg.add(csb("transfer/copy_btn.png"), labelButton(130, 70, sky, "コピー"));
}

}  // namespace

void addPanelPictures(Registry& reg) {
  addTransferPanel(reg);
  addSeedPanel(reg);
  addPowerupPanel(reg);
  addBookPanels(reg);
  addDiscoveryAndBonus(reg);
  addHousePanels(reg);
}

}  // namespace artgen
