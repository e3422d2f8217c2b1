// Text pictures for the host: a TrueType font (SDL2_ttf) renders a string into an engine texture,
// and TextSprite shows one in the scene. The overlays and the demo scene draw their text with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/sprite.h"

typedef struct _TTF_Font TTF_Font;

namespace host {

class Font {
 public:
  // Opens the font file at `path` with a pixel size; nullptr when it cannot be read.
  static std::unique_ptr<Font> open(const std::string& path, int pixelSize);
  // The first font found: any .ttf or .otf in a "fonts" folder of the content search paths, then
  // the font the build found on this system. "" when there is none.
  static std::string findDefaultFontPath();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The text in white (colour it with the node's colour) as an RGBA texture, autoreleased; lines
  // wrap at wrapWidth pixels when it is above 0. nullptr for empty text or a rendering error.
  engine::Texture* render(const std::string& text, int wrapWidth = 0) const;
  int pixelSize() const { return size_; }

 private:
  Font() = default;
  TTF_Font* font_ = nullptr;
  int size_ = 0;
};

// A sprite that shows a line (or a few lines) of text.
class TextSprite : public engine::Sprite {
 public:
  // `font` must outlive the sprite.
  static TextSprite* create(const Font* font, const std::string& text, int wrapWidth = 0);
  using engine::Sprite::init;
  bool init(const Font* font, const std::string& text, int wrapWidth);
  void setString(const std::string& text);
  const std::string& getString() const { return text_; }

 private:
  const Font* font_ = nullptr;
  std::string text_;
  int wrap_ = 0;
};

}  // namespace host
