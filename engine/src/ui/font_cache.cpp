/*
 * Opens fonts on first request and hands out the same pointer for repeated requests, from one
 * function-local cache that also starts the font library when first needed.
 */
#include "ui/font_cache.h"
#include "engine/log.h"

#include <map>
#include <tuple>

namespace engine::detail {

namespace {

class FontCache {
 public:
  ~FontCache() {
    // Fonts are closed before the library shuts down, since TTF_Quit must come last.
    for (auto& [key, font] : fonts_)
      if (font) TTF_CloseFont(font);
    if (initialised_) TTF_Quit();
  }

  TTF_Font* open(const std::string& fullPath, int pointSize, int outline) {
    auto key = std::make_tuple(fullPath, pointSize, outline);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    TTF_Font* font = nullptr;
    if (ensureInit()) {
      font = TTF_OpenFont(fullPath.c_str(), pointSize);
      if (!font)
        engine::log(engine::LogLevel::Warning, "engine", "cannot open font %s at size %d: %s",
                    fullPath.c_str(), pointSize, TTF_GetError());
      else if (outline > 0)
        TTF_SetFontOutline(font, outline);
    }
    // A failed open is stored as nullptr too, so the same key is not tried again.
    fonts_[key] = font;
    return font;
  }

 private:
  bool ensureInit() {
    if (!initialised_) {
      if (TTF_Init() != 0) {
        engine::log(engine::LogLevel::Error, "engine", "cannot start the font library: %s", TTF_GetError());
        return false;
      }
      // Set only on success, so after a failed start a new key tries again.
      initialised_ = true;
    }
    return true;
  }

  std::map<std::tuple<std::string, int, int>, TTF_Font*> fonts_;
  bool initialised_ = false;
};

}  // namespace

TTF_Font* openFont(const std::string& fullPath, int pointSize, int outline) {
  static FontCache cache;
  return cache.open(fullPath, pointSize, outline);
}

}  // namespace engine::detail
