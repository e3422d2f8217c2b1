// The desktop's text input: SDL's text input events stand for the phone's soft keyboard.
//
// show() places the input method's window under the focused field (its design rectangle turned
// into window pixels with the view) and starts SDL's text input; hide() stops it. The clipboard is
// the system's in a window; the host keeps the last text put there too, which is the whole
// clipboard of a headless run (there is no system clipboard there). Main thread only.
#pragma once

#include <SDL_rect.h>

#include <memory>
#include <string>

#include "engine/director.h"
#include "engine/text_input.h"

namespace host {

class SdlTextInput final : public engine::TextInputBackend {
 public:
  // `view` converts design points to window pixels; `systemClipboard` is false when headless.
  SdlTextInput(std::shared_ptr<engine::View> view, bool systemClipboard);

  void show(const engine::TextInputRequest& request) override;
  void hide() override;
  bool setClipboardText(const std::string& utf8) override;

  // The last text put on the clipboard, "" when none.
  const std::string& clipboard() const { return clipboard_; }
  bool isShown() const { return shown_; }

  // A design rectangle (origin bottom left) as window pixels (origin top left).
  static SDL_Rect windowRect(const engine::View& view, const engine::Rect& design);

 private:
  std::shared_ptr<engine::View> view_;
  bool systemClipboard_;
  bool shown_ = false;
  std::string clipboard_;
};

}  // namespace host
