// Text drawn with a TrueType font.
//
// A Label measures its text with the real font as soon as the text, font or size changes, so its
// content size (and so its anchor and any layout around it) is right without a display. The
// pixels are made on the first draw after a change: every line rendered with SDL2_ttf, an outline
// (when its width is above 0) drawn behind the glyphs, composed into one straight-alpha Texture that
// is drawn as a single quad. Lines are separated by "\n" and aligned inside the widest line.
// Fonts are found through the Files search paths. Main thread only.
//
// getLetter(i) turns the label into one sprite per character (its children), so single letters can
// be coloured, mirrored or moved; the label then draws nothing itself. A letter's colour tints its
// glyph, drawn in the text colour (white unless set), so on white text it is the letter's colour.
// Letters are made again, with the label's colour, whenever the text or its look changes.
#pragma once

#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/texture.h"

namespace engine {

enum class TextAlignment { Left, Center, Right };

class Label : public Node {
 public:
  // A label in the font file at `fontPath` (search paths apply) at `fontSize` points. When the font
  // cannot be opened the label still exists, logs the reason, measures 0 x 0 and draws nothing.
  static Label* createWithTTF(const std::string& text, const std::string& fontPath, float fontSize);
  bool init() override;
  bool init(const std::string& text, const std::string& fontPath, float fontSize);

  void setString(const std::string& text);
  const std::string& getString() const { return text_; }
  void setFontFile(const std::string& fontPath);
  const std::string& getFontFile() const { return fontPath_; }
  void setFontSize(float size);
  float getFontSize() const { return fontSize_; }
  // Colour of the glyphs (the node colour still tints the whole label).
  void setTextColor(Color4B color);
  Color4B getTextColor() const { return textColor_; }
  // An outline of `width` points around every glyph; 0 turns it off. It enlarges the label by
  // twice the width in each direction.
  void enableOutline(Color4B color, int width);
  void disableOutline() { enableOutline(outlineColor_, 0); }
  int getOutlineWidth() const { return outlineWidth_; }
  Color4B getOutlineColor() const { return outlineColor_; }
  void setAlignment(TextAlignment alignment);
  TextAlignment getAlignment() const { return alignment_; }
  // Lines wider than `width` points are broken before the character that would pass it (after a
  // space when the line has one; closing punctuation such as "。" stays on its line); 0 (the
  // default) breaks only at "\n".
  void setMaxLineWidth(float width);
  float getMaxLineWidth() const { return maxLineWidth_; }

  // True when the font file was found and opened.
  bool hasFont() const { return fontOk_; }
  // Number of lines of the current text, wrapped lines included (an empty text has one, empty,
  // line).
  int getLineCount() const;
  // The rendered picture; made on demand, nullptr for an empty text or a missing font.
  Texture* getTexture();

  // The sprite of the index-th character, counting every character but line breaks; nullptr when
  // there is no such character or no font. The label keeps it.
  Node* getLetter(int index);
  void draw(Renderer& renderer, const RenderState& state) override;

 protected:
  // In letter mode the label's colour is given to every letter.
  void onColorChanged() override;

 private:
  void refresh();
  void renderTexture();
  void makeLetters();
  void removeLetters();

  std::string text_;
  std::string fontPath_;
  float fontSize_ = 12;
  Color4B textColor_{255, 255, 255, 255};
  Color4B outlineColor_{0, 0, 0, 255};
  int outlineWidth_ = 0;
  TextAlignment alignment_ = TextAlignment::Left;
  float maxLineWidth_ = 0;
  int lineCount_ = 1;
  bool fontOk_ = false;
  bool textureDirty_ = true;
  RefPtr<Texture> texture_;
  bool letterMode_ = false;
  std::vector<RefPtr<Node>> letters_;
};

}  // namespace engine
