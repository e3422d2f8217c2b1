// Text input: what the player types reaches the one focused text client through here.
//
// A client (a TextField) takes the focus when the player taps it; focusing asks the platform's
// TextInputBackend to show its keyboard (SDL's text input on the desktop, the phone's soft keyboard
// through the Java side). The platform then reports what is typed with the report calls below.
// A composition is text an input method is still composing (kana before conversion to kanji): the
// client shows it at its caret, but it is not part of the client's text until the input method
// commits it with insertText. Main thread only; a platform that reports on another thread posts
// its reports to the Director's task queue first.
#pragma once

#include <memory>
#include <string>

#include "engine/geometry.h"

namespace engine {

// Which keyboard suits the field; the platform may ignore it.
enum class KeyboardKind { Text = 0, Ascii = 1, Number = 2 };

struct TextInputRequest {
  std::string text;    // the client's text when the focus begins (the soft keyboard edits a copy)
  int maxLength = 0;   // in characters (code points); 0 for no limit
  bool secure = false; // a password: the keyboard neither shows, learns nor suggests it
  KeyboardKind kind = KeyboardKind::Text;
  Rect area;           // the client's rectangle in design points, for the input method's window
};

class TextInputClient {
 public:
  virtual ~TextInputClient() = default;
  // Committed text, UTF-8 (one character or many). Ends any composition.
  virtual void insertText(const std::string& utf8) = 0;
  // The composition now in progress; the empty text ends it. `cursor` is in characters.
  virtual void setComposition(const std::string& utf8, int cursor) = 0;
  // The key that erases the character before the caret.
  virtual void deleteBackward() = 0;
  // Return, or the soft keyboard's Done.
  virtual void submit() = 0;
  // The focus went away: another client took it, blur(), or the platform closed its keyboard.
  virtual void focusLost() = 0;
};

class TextInputBackend {
 public:
  virtual ~TextInputBackend() = default;
  // Shows the keyboard for a newly focused client (again for each client that takes the focus).
  virtual void show(const TextInputRequest& request) = 0;
  virtual void hide() = 0;
  // Puts the text on the system clipboard; false when the platform has no clipboard or refused.
  virtual bool setClipboardText(const std::string& utf8) = 0;
};

class TextInput {
 public:
  static TextInput& instance();

  // nullptr restores the default backend, which has no keyboard and no clipboard.
  void setBackend(std::shared_ptr<TextInputBackend> backend);
  TextInputBackend& backend();

  // Gives `client` the focus: the client that had it hears focusLost, then the backend shows the
  // keyboard. Focusing the focused client again only shows the keyboard with the new request.
  void focus(TextInputClient* client, const TextInputRequest& request);
  // Takes the focus from `client` (it hears focusLost) and hides the keyboard; nothing when
  // `client` does not have the focus. A client that goes away calls this first.
  void blur(TextInputClient* client);
  TextInputClient* focused() const { return focused_; }

  // The platform's reports; each goes to the focused client, and is dropped without one.
  void insertText(const std::string& utf8);
  void setComposition(const std::string& utf8, int cursor);
  void deleteBackward();
  void submit();
  // The platform closed its keyboard (the phone's back key): the client loses the focus.
  void keyboardClosed();

  bool setClipboardText(const std::string& utf8);

 private:
  std::shared_ptr<TextInputBackend> backend_;
  TextInputClient* focused_ = nullptr;
};

}  // namespace engine
