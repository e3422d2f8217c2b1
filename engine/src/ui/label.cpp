/*
 * Turns a string into pixels with SDL_ttf, either as one texture for the whole label or as a
 * sprite per character. Setters that affect metrics go through refresh(), which splits and wraps
 * the text and sets the content size. Drawing happens later: getTexture() renders only when
 * textureDirty_ is set. Asking for a letter switches to letter mode, where draw() does nothing and
 * the child sprites show instead. Both paths take their lines from drawnLines() and read the
 * content size, so refresh() must have run before either.
 */
#include "engine/label.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/sprite.h"
#include "ui/font_cache.h"

namespace engine {

namespace {

// An empty text gives one empty line, and a trailing newline gives an empty last line: "a\n"
// becomes "a" and "".
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Empty text and a failed measurement both count as width 0, so callers need no error path.
int lineWidth(TTF_Font* font, const std::string& line) {
  int w = 0, h = 0;
  if (line.empty() || TTF_SizeUTF8(font, line.c_str(), &w, &h) != 0) return 0;
  return w;
}

// Straight-alpha "over" of one rendered line onto the canvas at (x, y), alpha scaled by `alpha`.
void blendSurface(SDL_Surface* rendered, std::vector<std::uint8_t>& canvas, int canvasW, int canvasH,
                  int x, int y, std::uint8_t alpha) {
  // RGBA32 fixes the byte order as R, G, B, A on any platform, which the p[3] alpha reads below
  // rely on.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
  if (!s) return;
  const auto* src = static_cast<const std::uint8_t*>(s->pixels);
  for (int row = 0; row < s->h; ++row) {
    const int cy = y + row;
    if (cy < 0 || cy >= canvasH) continue;
    for (int col = 0; col < s->w; ++col) {
      const int cx = x + col;
      if (cx < 0 || cx >= canvasW) continue;
      const std::uint8_t* p = src + row * s->pitch + col * 4;
      const float sa = p[3] / 255.0f * alpha / 255.0f;
      // Skipping clear pixels also keeps oa above zero, so the division below is defined.
      if (sa <= 0) continue;
      std::uint8_t* d = &canvas[(std::size_t(cy) * canvasW + cx) * 4];
      const float da = d[3] / 255.0f;
      // With sa 0.5 over an opaque pixel, oa is 0.5 + 1 * 0.5 = 1 and each colour becomes the mean
      // of the two.
      const float oa = sa + da * (1 - sa);
      for (int c = 0; c < 3; ++c)
        d[c] = std::uint8_t(std::lround((p[c] * sa + d[c] * da * (1 - sa)) / oa));
      d[3] = std::uint8_t(std::lround(oa * 255));
    }
  }
  SDL_FreeSurface(s);
}

// Byte length of the UTF-8 sequence that starts with `lead`.
std::size_t utf8Length(unsigned char lead) {
  // The lead byte's top bits give the length: 0xE3 >> 4 is 0xE, so 3. A stray continuation byte
  // counts as 1, which keeps the callers' loops moving; they also clamp the result to the bytes
  // left.
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// Characters that never begin a line: they stay at the end of the line before.
bool closesLine(const std::string& glyph) {
  // Compared as whole UTF-8 characters, so the caller must pass exactly one character.
  static const char* const kClosing[] = {"。", "、", "，", "．", "！", "？", "」", "』", "）", "ー", "…",
                                         "っ", "ゃ", "ゅ", "ょ", "ッ", "ャ", "ュ", "ョ", "!", "?", ".", ","};
  for (const char* c : kClosing)
    if (glyph == c) return true;
  return false;
}

// One line broken into lines no wider than `maxWidth` (at least one character each).
void wrapLine(TTF_Font* font, const std::string& line, float maxWidth, std::vector<std::string>& out) {
  std::string rest = line;
  while (!rest.empty() && float(lineWidth(font, rest)) > maxWidth) {
    // fit is the end of the longest prefix that fits, lastSpace the last space inside it. If "ab
    // c" fits but "ab cd" does not, fit is 4 and lastSpace 2, so the cut falls at 3 and gives "ab"
    // and "cd".
    std::size_t fit = 0, lastSpace = std::string::npos;
    for (std::size_t at = 0; at < rest.size();) {
      const std::size_t next = at + std::min(utf8Length(static_cast<unsigned char>(rest[at])), rest.size() - at);
      if (float(lineWidth(font, rest.substr(0, next))) > maxWidth) break;
      if (rest[at] == ' ') lastSpace = at;
      fit = next;
      at = next;
    }
    // Not even one character fits: take it anyway, or the outer loop would never end.
    if (fit == 0) fit = std::min(utf8Length(static_cast<unsigned char>(rest[0])), rest.size());
    std::size_t cut = fit;
    // A space at offset 0 is no break point, as cutting there would put out an empty line.
    if (lastSpace != std::string::npos && lastSpace > 0 && fit < rest.size()) cut = lastSpace + 1;
    // Closing punctuation right after the break hangs on this line.
    while (cut < rest.size()) {
      // These characters are added without measuring, so the line may end up wider than maxWidth.
      const std::size_t len = std::min(utf8Length(static_cast<unsigned char>(rest[cut])), rest.size() - cut);
      if (!closesLine(rest.substr(cut, len))) break;
      cut += len;
    }
    std::string head = rest.substr(0, cut);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    out.push_back(head);
    // Spaces around a break are dropped on both sides, so the wrapped lines can hold fewer
    // characters than the text.
    rest = rest.substr(cut);
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  }
  // Nothing may be left once the spaces are gone; then no extra blank line is added.
  if (!rest.empty() || out.empty()) out.push_back(rest);
}

// The text's lines as drawn: split at "\n", then wrapped when a maximum width is set.
std::vector<std::string> drawnLines(TTF_Font* font, const std::string& text, float maxWidth) {
  const std::vector<std::string> lines = splitLines(text);
  if (maxWidth <= 0 || !font) return lines;
  std::vector<std::string> wrapped;
  for (const std::string& line : lines) {
    // Blank lines are kept here because wrapLine adds nothing for an empty line when out already
    // has entries.
    if (line.empty()) {
      wrapped.push_back(line);
      continue;
    }
    wrapLine(font, line, maxWidth, wrapped);
  }
  return wrapped;
}

}  // namespace

Label* Label::createWithTTF(const std::string& text, const std::string& fontPath, float fontSize) {
  auto* label = new Label();
  label->init(text, fontPath, fontSize);
  label->autorelease();
  return label;
}

bool Label::init() {
  setAnchorPoint({0.5f, 0.5f});
  return true;
}

bool Label::init(const std::string& text, const std::string& fontPath, float fontSize) {
  // The fields are then set directly, so the text is measured once rather than once per setter.
  Label::init();
  text_ = text;
  fontPath_ = fontPath;
  fontSize_ = fontSize;
  refresh();
  return true;
}

void Label::setString(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  refresh();
}

void Label::setFontFile(const std::string& fontPath) {
  fontPath_ = fontPath;
  refresh();
}

void Label::setFontSize(float size) {
  fontSize_ = size;
  refresh();
}

// Colour does not change the metrics, so no new measurement is needed. Letters have the text
// colour baked into their pixels and must be rebuilt, which replaces the sprites getLetter()
// returned earlier.
void Label::setTextColor(Color4B color) {
  textColor_ = color;
  textureDirty_ = true;
  if (letterMode_) makeLetters();
}

void Label::enableOutline(Color4B color, int width) {
  outlineColor_ = color;
  outlineWidth_ = std::max(0, width);
  refresh();
}

void Label::setAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  // The content size depends on the widest line only, so alignment just moves pixels within it.
  textureDirty_ = true;
  if (letterMode_) makeLetters();
}

void Label::setMaxLineWidth(float width) {
  if (width == maxLineWidth_) return;
  maxLineWidth_ = width;
  refresh();
}

// Without a usable font nothing can be wrapped, so only the newlines count.
int Label::getLineCount() const { return fontOk_ ? lineCount_ : int(splitLines(text_).size()); }

// Re-measures the text; the content size is the widest line and all line heights, outline included.
void Label::refresh() {
  textureDirty_ = true;
  // Reset before the early returns, so a missing font leaves neither old letters nor a stale
  // fontOk_ behind.
  fontOk_ = false;
  removeLetters();
  if (fontPath_.empty()) {
    setContentSize({});
    return;
  }
  const std::string full = Files::instance().fullPathForFilename(fontPath_);
  TTF_Font* font = nullptr;
  if (full.empty())
    engine::log(engine::LogLevel::Warning, "engine", "font not found: %s", fontPath_.c_str());
  else
    font = detail::openFont(full, int(std::lround(fontSize_)), 0);
  if (!font) {
    setContentSize({});
    return;
  }
  fontOk_ = true;
  const auto lines = drawnLines(font, text_, maxLineWidth_);
  lineCount_ = int(lines.size());
  int widest = 0;
  for (const auto& line : lines) widest = std::max(widest, lineWidth(font, line));
  const bool empty = text_.empty();
  // The outline adds its width on both sides, once for the whole block. Two lines with a skip of
  // 20, a widest line of 100 and an outline of 2 give 104 x 44. Empty text gets size zero,
  // although it still counts as one line.
  const int pad = empty ? 0 : 2 * outlineWidth_;
  const int height = empty ? 0 : int(lines.size()) * TTF_FontLineSkip(font);
  setContentSize(Size(float(widest + pad), float(height + pad)));
  // Must follow setContentSize, since makeLetters() places the sprites from the content size.
  if (letterMode_) makeLetters();
}

void Label::renderTexture() {
  // Cleared before the early returns, so a label that cannot be rendered is not tried again at
  // each draw.
  textureDirty_ = false;
  texture_.reset();
  const Size size = getContentSize();
  if (!fontOk_ || size.width <= 0 || size.height <= 0) return;
  const std::string full = Files::instance().fullPathForFilename(fontPath_);
  const int points = int(std::lround(fontSize_));
  // The plain font does all measuring, so that lines break exactly as in refresh(); the outlined
  // one is only drawn with.
  TTF_Font* font = detail::openFont(full, points, 0);
  TTF_Font* outlined = outlineWidth_ > 0 ? detail::openFont(full, points, outlineWidth_) : nullptr;
  if (!font) return;
  const int w = int(size.width), h = int(size.height);
  std::vector<std::uint8_t> canvas(std::size_t(w) * h * 4, 0);
  const int skip = TTF_FontLineSkip(font);
  const int o = outlineWidth_;
  const auto lines = drawnLines(font, text_, maxLineWidth_);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const int lw = lineWidth(font, lines[i]) + 2 * o;
    int x = 0;
    // In a canvas 104 wide, a line of 64 starts at 20 when centred and at 40 when right-aligned.
    if (alignment_ == TextAlignment::Center) x = (w - lw) / 2;
    if (alignment_ == TextAlignment::Right) x = w - lw;
    const int y = int(i) * skip;
    // The outline goes down first so that the fill covers its inner part.
    if (outlined) {
      // Rendered opaque; the colour's own alpha is applied once, in blendSurface.
      const SDL_Color c{outlineColor_.r, outlineColor_.g, outlineColor_.b, 255};
      if (SDL_Surface* s = TTF_RenderUTF8_Blended(outlined, lines[i].c_str(), c)) {
        blendSurface(s, canvas, w, h, x, y, outlineColor_.a);
        SDL_FreeSurface(s);
      }
    }
    const SDL_Color c{textColor_.r, textColor_.g, textColor_.b, 255};
    if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, lines[i].c_str(), c)) {
      // The outlined picture extends o pixels past the glyphs on each side, so the fill is shifted
      // by o to sit in its middle.
      blendSurface(s, canvas, w, h, x + o, y + o, textColor_.a);
      SDL_FreeSurface(s);
    }
  }
  texture_ = Texture::createFromPixels("label:" + text_, w, h, std::move(canvas));
}

Texture* Label::getTexture() {
  // Rendering on demand lets several changes between two draws cost a single render.
  if (textureDirty_) renderTexture();
  return texture_.get();
}

void Label::draw(Renderer& renderer, const RenderState& state) {
  if (letterMode_) return;
  Texture* texture = getTexture();
  if (!texture) return;
  QuadDraw q;
  q.texture = texture;
  q.source = Rect({0, 0}, texture->getContentSize());
  q.size = getContentSize();
  renderer.drawQuad(q, state);
}

// Letter mode is switched on even when the index is out of range. Indices count the characters of
// the drawn lines, spaces included but newlines not: in "ab\ncd" index 2 is "c".
Node* Label::getLetter(int index) {
  if (!letterMode_) {
    letterMode_ = true;
    makeLetters();
  }
  if (index < 0 || std::size_t(index) >= letters_.size()) return nullptr;
  return letters_[std::size_t(index)].get();
}

// The node colour tints the letter sprites on top of their baked-in text colour, so no rebuild is
// needed.
void Label::onColorChanged() {
  for (auto& letter : letters_) letter->setColor(getColor());
}

void Label::removeLetters() {
  for (auto& letter : letters_) removeChild(letter.get());
  letters_.clear();
}

// One sprite per character, placed where the whole-label picture would show it (node space, y up).
void Label::makeLetters() {
  // Clearing first lets callers rebuild at any time without doubling the sprites.
  removeLetters();
  if (!fontOk_ || text_.empty()) return;
  const std::string full = Files::instance().fullPathForFilename(fontPath_);
  const int points = int(std::lround(fontSize_));
  TTF_Font* font = detail::openFont(full, points, 0);
  TTF_Font* outlined = outlineWidth_ > 0 ? detail::openFont(full, points, outlineWidth_) : nullptr;
  if (!font) return;
  const int o = outlineWidth_;
  const int w = int(getContentSize().width), h = int(getContentSize().height);
  const int skip = TTF_FontLineSkip(font);
  const auto lines = drawnLines(font, text_, maxLineWidth_);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int lw = lineWidth(font, line) + 2 * o;
    int x0 = 0;
    if (alignment_ == TextAlignment::Center) x0 = (w - lw) / 2;
    if (alignment_ == TextAlignment::Right) x0 = w - lw;
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t len = std::min(utf8Length(static_cast<unsigned char>(line[at])), line.size() - at);
      const std::string glyph = line.substr(at, len);
      // Measuring the whole prefix, rather than adding up single glyph widths, keeps the kerning
      // of the full line.
      const int x = x0 + lineWidth(font, line.substr(0, at));
      const int gw = lineWidth(font, glyph) + 2 * o;
      const int gh = skip + 2 * o;
      // At least one pixel wide, so a character without width still gets a sprite and later
      // indices do not shift.
      std::vector<std::uint8_t> canvas(std::size_t(std::max(gw, 1)) * gh * 4, 0);
      if (outlined) {
        const SDL_Color c{outlineColor_.r, outlineColor_.g, outlineColor_.b, 255};
        if (SDL_Surface* s = TTF_RenderUTF8_Blended(outlined, glyph.c_str(), c)) {
          blendSurface(s, canvas, std::max(gw, 1), gh, 0, 0, outlineColor_.a);
          SDL_FreeSurface(s);
        }
      }
      const SDL_Color c{textColor_.r, textColor_.g, textColor_.b, 255};
      if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, glyph.c_str(), c)) {
        blendSurface(s, canvas, std::max(gw, 1), gh, o, o, textColor_.a);
        SDL_FreeSurface(s);
      }
      Sprite* letter = Sprite::createWithTexture(
          Texture::createFromPixels("letter:" + glyph, std::max(gw, 1), gh, std::move(canvas)));
      letter->setPosition(float(x) + float(gw) / 2, float(h) - float(int(i) * skip) - float(gh) / 2);
      // New sprites take over the current tint, which would otherwise be lost on a rebuild.
      letter->setColor(getColor());
      addChild(letter);
      letters_.push_back(letter);
      at += len;
    }
  }
}

}  // namespace engine
