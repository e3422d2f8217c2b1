#include "engine/text_input.h"

#include <utility>

namespace engine {

namespace {

// The platform without a keyboard or a clipboard.
class NoTextInputBackend : public TextInputBackend {
 public:
  void show(const TextInputRequest&) override {}
  void hide() override {}
  bool setClipboardText(const std::string&) override { return false; }
};

}  // namespace

TextInput& TextInput::instance() {
  static TextInput input;
  return input;
}

void TextInput::setBackend(std::shared_ptr<TextInputBackend> backend) { backend_ = std::move(backend); }

TextInputBackend& TextInput::backend() {
  if (!backend_) backend_ = std::make_shared<NoTextInputBackend>();
  return *backend_;
}

void TextInput::focus(TextInputClient* client, const TextInputRequest& request) {
  if (!client) return;
  if (focused_ != client) {
    TextInputClient* previous = focused_;
    focused_ = client;  // set first, so a previous client that blurs itself in focusLost changes nothing
    if (previous) previous->focusLost();
  }
  backend().show(request);
}

void TextInput::blur(TextInputClient* client) {
  if (!client || client != focused_) return;
  focused_ = nullptr;
  client->focusLost();
  backend().hide();
}

void TextInput::insertText(const std::string& utf8) {
  if (focused_) focused_->insertText(utf8);
}

void TextInput::setComposition(const std::string& utf8, int cursor) {
  if (focused_) focused_->setComposition(utf8, cursor);
}

void TextInput::deleteBackward() {
  if (focused_) focused_->deleteBackward();
}

void TextInput::submit() {
  if (focused_) focused_->submit();
}

void TextInput::keyboardClosed() {
  TextInputClient* client = focused_;
  if (!client) return;
  focused_ = nullptr;
  client->focusLost();
}

bool TextInput::setClipboardText(const std::string& utf8) { return backend().setClipboardText(utf8); }

}  // namespace engine
