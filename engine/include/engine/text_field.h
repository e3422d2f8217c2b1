// A one-line text field that the player types into.
//
// A tap on the field takes the text input focus (TextInput) and so opens the platform's keyboard;
// a touch anywhere outside the field, or Return, ends the editing (the outside touch still goes on
// to whatever lies there). Text is edited at its end: typed text is appended, the erase key takes
// the last character. The input method's composition is shown after the text, underlined, and is
// not part of getString() until committed. A caret blinks at the end while editing. A placeholder
// shows, in its own colour, while the text and the composition are empty.
//
// Typed characters pass the field's rules before they are added: the optional upper-casing of
// a to z, the character filter, then the maximum length (in characters); a character that fails
// is dropped, the rest of the typed text still goes in. setString applies the same rules.
// A secure field (a password) shows one "●" per character, never the text. The content size is the
// given size; the text is drawn left-aligned, vertically centred, 12 points in from the left edge,
// and a text wider than the field shows its end (the part being typed). Main thread only.
//
// Also: the anchor is the centre (0.5, 0.5), as for a button. Text from the platform that is not
// valid UTF-8 is dropped (the valid characters around it still go in), and so are control
// characters (below U+0020, and U+007F): the field holds one line. The field draws nothing behind
// its text (a picture under it is the screen's), and clips what it draws to its width less 10
// points on each side. The placeholder starts a few points further in than the text, after the
// caret's place. A field that leaves the running scene, or is destroyed, gives the focus up.
#pragma once

#include <functional>
#include <string>

#include "engine/label.h"
#include "engine/node.h"
#include "engine/text_input.h"
#include "engine/touch.h"

namespace engine {

class TextField : public Node, public TextInputClient {
 public:
  using Handler = std::function<void(TextField*)>;

  // `fontPath` empty: the default font of engine::Text.
  static TextField* create(Size size, const std::string& fontPath, float fontSize);
  bool init() override;
  bool init(Size size, const std::string& fontPath, float fontSize);
  ~TextField() override;

  void setString(const std::string& text);
  const std::string& getString() const { return text_; }
  // Number of characters (code points) of the text.
  int getLength() const;
  const std::string& getComposition() const { return composition_; }

  void setPlaceholder(const std::string& text);
  const std::string& getPlaceholder() const { return placeholder_; }
  void setTextColor(Color4B color);
  void setPlaceholderColor(Color4B color);
  // 0: no limit.
  void setMaxLength(int characters);
  int getMaxLength() const { return maxLength_; }
  // Accepts or refuses each character (a Unicode code point); empty accepts every one.
  void setCharacterFilter(std::function<bool(char32_t)> accepts);
  void setUppercase(bool on);
  void setSecure(bool on);
  bool isSecure() const { return secure_; }
  void setKeyboardKind(KeyboardKind kind) { kind_ = kind; }

  // After every change of the text by the player (typed, erased, or a composition committed).
  void setOnChanged(Handler handler) { onChanged_ = std::move(handler); }
  // Return or Done; editing ends first.
  void setOnSubmit(Handler handler) { onSubmit_ = std::move(handler); }

  // What a tap does and what ending does; usable from code too. startEditing does nothing while
  // the field is not in the running scene.
  void startEditing();
  void stopEditing();
  bool isEditing() const { return editing_; }

  // The label that draws the shown text (bullets for a secure field, the placeholder when empty);
  // its child name is "Label_Text".
  Label* getLabel() const { return label_.get(); }
  // True when a touch at this world point lies on the field and would start editing now.
  bool hitTest(Vec2 worldPoint) const;

  void onEnter() override;
  void onExit() override;
  void update(float dt) override;
  void draw(Renderer& renderer, const RenderState& state) override;
  bool getClipRect(Rect& out) const override;

  // The label that draws the composition, after getLabel()'s text; child name "Label_Composition".
  Label* getCompositionLabel() const { return compositionLabel_.get(); }
  // True while the blinking caret is in its visible half-second.
  bool isCaretShown() const;

  // TextInputClient
  void insertText(const std::string& utf8) override;
  void setComposition(const std::string& utf8, int cursor) override;
  void deleteBackward() override;
  void submit() override;
  void focusLost() override;

 protected:
  void onContentSizeChanged() override;

 private:
  void refresh();
  void place();
  bool accepts(char32_t c) const;
  // Appends what of `utf8` passes the rules; true when anything went in.
  bool append(const std::string& utf8);
  // The field's state after losing the focus: not editing, no composition, no outside listener.
  void endEditing();
  // The rectangle of the content box in world (design) points.
  Rect worldArea() const;

  std::string text_, composition_, placeholder_;
  RefPtr<Label> label_;
  RefPtr<Label> compositionLabel_;
  RefPtr<TouchListener> listener_;
  // Registered only while editing: hears every touch first, to end the editing on one outside.
  RefPtr<TouchListener> outsideListener_;
  float fontSize_ = 20;
  Color4B textColor_{90, 60, 50, 255};
  Color4B placeholderColor_{170, 150, 140, 255};
  int maxLength_ = 0;
  std::function<bool(char32_t)> filter_;
  bool uppercase_ = false;
  bool secure_ = false;
  KeyboardKind kind_ = KeyboardKind::Text;
  bool editing_ = false;
  float caretClock_ = 0;
  Handler onChanged_, onSubmit_;
};

}  // namespace engine
