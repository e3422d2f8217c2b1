// Text: the layout files' text widget, a Label with a default font.
//
// Layout text nodes that name no font use the process-wide default font file; the game (or a test)
// sets it once at start. Everything else is the Label's: measured with the real font, drawn as a
// texture.
#pragma once

#include <string>

#include "engine/label.h"

namespace engine {

class Text : public Label {
 public:
  static Text* create();
  static Text* create(const std::string& text, const std::string& fontPath, float fontSize);
  bool init() override;

  static void setDefaultFontFile(const std::string& fontPath);
  static const std::string& getDefaultFontFile();
};

}  // namespace engine
