#include "engine/text_input.h"

namespace engine {

namespace {

// No keyboard and no clipboard: what a platform without text input (or a test) has.
class NoTextInputBackend final : public TextInputBackend {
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

void TextInput::setBackend(std::shared_ptr<TextInputBackend> backend) {
  backend_ = backend ? std::move(backend) : std::make_shared<NoTextInputBackend>();
}

TextInputBackend& TextInput::backend() {
  if (!backend_) backend_ = std::make_shared<NoTextInputBackend>();
  return *backend_;
}

void TextInput::focus(TextInputClient* client, const TextInputRequest& request) {
  if (!client) return;
  if (focused_ != client) {
    TextInputClient* previous = focused_;
    // The new client holds the focus before the old one hears of the loss, so that whatever the
    // old one does in focusLost (even taking the focus back) meets a settled state.
    focused_ = client;
    if (previous) previous->focusLost();
    if (focused_ != client) return;  // focusLost gave the focus elsewhere
  }
  backend().show(request);
}

void TextInput::blur(TextInputClient* client) {
  if (!client || focused_ != client) return;
  focused_ = nullptr;
  backend().hide();
  client->focusLost();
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
  if (TextInputClient* client = focused_) {
    focused_ = nullptr;
    client->focusLost();
  }
}

bool TextInput::setClipboardText(const std::string& utf8) { return backend().setClipboardText(utf8); }

}  // namespace engine
