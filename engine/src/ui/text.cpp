/*
 * A Label that falls back to a font path shared by the whole program when it is created without
 * one.
 */
#include "engine/text.h"

namespace engine {

namespace {
std::string& defaultFont() {
  static std::string path;
  return path;
}
}  // namespace

Text* Text::create() { return engine::create<Text>(); }

Text* Text::create(const std::string& text, const std::string& fontPath, float fontSize) {
  auto* t = new Text();
  t->Label::init(text, fontPath.empty() ? defaultFont() : fontPath, fontSize);
  t->autorelease();
  return t;
}

bool Text::init() { return Label::init("", defaultFont(), 20); }

// Existing texts are not refreshed; the new path applies to those created or initialised later.
void Text::setDefaultFontFile(const std::string& fontPath) { defaultFont() = fontPath; }
const std::string& Text::getDefaultFontFile() { return defaultFont(); }

}  // namespace engine
