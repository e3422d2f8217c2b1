/*
 * Turns UTF-8 strings into textures through SDL_ttf and keeps a sprite's picture in step with its
 * string. TextSprite::setString has its Font draw the text, and the pixels pass through an RGBA
 * surface into a tightly packed buffer from which the engine texture is made. SDL_ttf is
 * initialised by the first open with a non-empty path.
 */
#include "text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <filesystem>

#include "engine/files.h"
#include "engine/texture.h"

namespace host {

namespace {

bool ensureTtf() {
  // Runs once per process, so a failed TTF_Init is remembered and later opens fail as well.
  static const bool ok = TTF_Init() == 0;
  return ok;
}

}  // namespace

std::unique_ptr<Font> Font::open(const std::string& path, int pixelSize) {
  if (path.empty() || !ensureTtf()) return nullptr;
  TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize);
  if (!f) return nullptr;
  std::unique_ptr<Font> font(new Font());
  font->font_ = f;
  font->size_ = pixelSize;
  return font;
}

Font::~Font() {
  if (font_) TTF_CloseFont(font_);
}

std::string Font::findDefaultFontPath() {
  namespace fs = std::filesystem;
  for (const std::string& root : engine::Files::instance().getSearchPaths()) {
    std::error_code ec;
    const fs::path dir = fs::path(root) / "fonts";
    // With the error code, a missing folder gives false instead of throwing, and the search goes
    // on to the next root.
    if (!fs::is_directory(dir, ec)) continue;
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      const auto ext = entry.path().extension();
      if (ext == ".ttf" || ext == ".otf") found.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the choice repeatable, so a.otf wins over
    // b.ttf.
    std::sort(found.begin(), found.end());
    if (!found.empty()) return found.front().string();
  }
#ifdef VELMORA_HOST_SYSTEM_FONT
  if (std::error_code ec; fs::exists(VELMORA_HOST_SYSTEM_FONT, ec)) return VELMORA_HOST_SYSTEM_FONT;
#endif
  return "";
}

engine::Texture* Font::render(const std::string& text, int wrapWidth) const {
  if (text.empty() || !font_) return nullptr;
  const SDL_Color white{255, 255, 255, 255};
  SDL_Surface* s = wrapWidth > 0 ? TTF_RenderUTF8_Blended_Wrapped(font_, text.c_str(), white, Uint32(wrapWidth))
                                 : TTF_RenderUTF8_Blended(font_, text.c_str(), white);
  if (!s) return nullptr;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  if (!rgba) return nullptr;
  std::vector<std::uint8_t> pixels(std::size_t(rgba->w) * rgba->h * 4);
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y) {
    // Rows can be padded, so the source steps by pitch and the target by w * 4: at width 3, row 2
    // lands at byte 24.
    const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + std::size_t(y) * rgba->pitch;
    std::copy(row, row + rgba->w * 4, pixels.begin() + std::ptrdiff_t(y) * rgba->w * 4);
  }
  SDL_UnlockSurface(rgba);
  const int w = rgba->w, h = rgba->h;
  SDL_FreeSurface(rgba);
  return engine::Texture::createFromPixels("text:" + text, w, h, std::move(pixels));
}

TextSprite* TextSprite::create(const Font* font, const std::string& text, int wrapWidth) {
  return engine::create<TextSprite>(font, text, wrapWidth);
}

bool TextSprite::init(const Font* font, const std::string& text, int wrapWidth) {
  if (!Sprite::init()) return false;
  font_ = font;
  wrap_ = wrapWidth;
  // Renders at once, so font_ and wrap_ must be set before this.
  setString(text);
  return true;
}

void TextSprite::setString(const std::string& text) {
  text_ = text;
  engine::Texture* t = font_ ? font_->render(text, wrap_) : nullptr;
  if (t) {
    setTexture(t);
  } else {
    setTexture(static_cast<engine::Texture*>(nullptr));
  }
}

}  // namespace host
