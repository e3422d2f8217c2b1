/*
 * Connects the engine's text input requests to SDL's text input and clipboard calls. Showing first
 * places the input rectangle, if there is a view, and then starts text input.
 */
#include "sdl_text_input.h"

#include <SDL_clipboard.h>
#include <SDL_keyboard.h>

#include <cmath>

namespace host {

SdlTextInput::SdlTextInput(std::shared_ptr<engine::View> view, bool systemClipboard)
    : view_(std::move(view)), systemClipboard_(systemClipboard) {}

SDL_Rect SdlTextInput::windowRect(const engine::View& view, const engine::Rect& design) {
  const float scale = view.getScale();
  const float top = design.origin.y + design.size.height;
  // Flips the y axis: with a frame 960 high and scale 2, a field at y 100 and 40 high has its top
  // at 140, giving window y 960 - 280 = 680.
  return {int(std::lround(design.origin.x * scale)), int(std::lround(view.getFrameSize().height - top * scale)),
          int(std::lround(design.size.width * scale)), int(std::lround(design.size.height * scale))};
}

void SdlTextInput::show(const engine::TextInputRequest& request) {
  if (view_) {
    SDL_Rect rect = windowRect(*view_, request.area);
    SDL_SetTextInputRect(&rect);
  }
  SDL_StartTextInput();
  shown_ = true;
}

void SdlTextInput::hide() {
  SDL_StopTextInput();
  shown_ = false;
}

bool SdlTextInput::setClipboardText(const std::string& utf8) {
  // Kept first, so clipboard() has the text even when SDL fails.
  clipboard_ = utf8;
  if (!systemClipboard_) return true;
  return SDL_SetClipboardText(utf8.c_str()) == 0;
}

}  // namespace host
