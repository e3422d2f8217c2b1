#include "engine/text_field.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/director.h"
#include "engine/renderer.h"
#include "engine/text.h"
#include "ui/utf8.h"

namespace engine {

namespace {

constexpr float kInset = 12;       // from the left edge to the text, and kept free on the right
constexpr float kClipInset = 10;   // what is drawn stays inside the field less this on each side
constexpr float kCaretWidth = 2;
// The placeholder starts after the caret's place, so the caret at the start of an empty field
// does not cross its first letter.
constexpr float kPlaceholderShift = kCaretWidth + 4;
constexpr float kBlinkPeriod = 1;  // seconds: half shown, half hidden
// Heard before every scene-graph listener, so that it sees a touch even when a button takes it.
constexpr int kOutsidePriority = -1000;
const char* const kSecureGlyph = "\u25CF";

std::string bullets(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kSecureGlyph;
  return out;
}

bool isControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// The fields in the running scene: a touch on another field hands the focus over at its end
// instead of closing the keyboard in between.
std::vector<const TextField*>& runningFields() {
  static std::vector<const TextField*> fields;
  return fields;
}

bool onAnotherField(const TextField* self, Vec2 worldPoint) {
  for (const TextField* f : runningFields())
    if (f != self && f->hitTest(worldPoint)) return true;
  return false;
}

}  // namespace

// --- building -------------------------------------------------------------------------------------

TextField* TextField::create(Size size, const std::string& fontPath, float fontSize) {
  auto* field = new TextField();
  field->init(size, fontPath, fontSize);
  field->autorelease();
  return field;
}

bool TextField::init() { return init({200, 60}, "", 20); }

bool TextField::init(Size size, const std::string& fontPath, float fontSize) {
  setAnchorPoint({0.5f, 0.5f});
  fontSize_ = fontSize;
  label_ = Text::create("", fontPath, fontSize);
  label_->setName("Label_Text");
  label_->setAnchorPoint({0, 0.5f});
  addChild(label_.get());
  compositionLabel_ = Text::create("", fontPath, fontSize);
  compositionLabel_->setName("Label_Composition");
  compositionLabel_->setAnchorPoint({0, 0.5f});
  addChild(compositionLabel_.get());

  listener_ = TouchListener::create();
  listener_->setSwallowTouches(true);
  listener_->onTouchBegan = [this](Touch* t) { return hitTest(t->getLocation()); };
  listener_->onTouchEnded = [this](Touch* t) {
    if (hitTest(t->getLocation())) startEditing();
  };
  outsideListener_ = TouchListener::create();
  outsideListener_->onTouchBegan = [this](Touch* t) {
    if (editing_ && !hitTest(t->getLocation()) && !onAnotherField(this, t->getLocation())) stopEditing();
    return false;  // the touch goes on to whatever lies there
  };
  setContentSize(size);
  refresh();
  return true;
}

TextField::~TextField() {
  if (TextInput::instance().focused() == this) TextInput::instance().blur(this);
}

// --- the text and its rules -----------------------------------------------------------------------

void TextField::setString(const std::string& text) {
  text_.clear();
  append(text);
  refresh();
}

int TextField::getLength() const { return utf8::length(text_); }

void TextField::setPlaceholder(const std::string& text) {
  placeholder_ = text;
  refresh();
}

void TextField::setTextColor(Color4B color) {
  textColor_ = color;
  refresh();
}

void TextField::setPlaceholderColor(Color4B color) {
  placeholderColor_ = color;
  refresh();
}

void TextField::setMaxLength(int characters) {
  maxLength_ = std::max(0, characters);
  while (maxLength_ > 0 && getLength() > maxLength_) text_.erase(utf8::lastStart(text_));
  refresh();
}

void TextField::setCharacterFilter(std::function<bool(char32_t)> accepts) { filter_ = std::move(accepts); }

void TextField::setUppercase(bool on) { uppercase_ = on; }

void TextField::setSecure(bool on) {
  secure_ = on;
  refresh();
}

bool TextField::accepts(char32_t c) const {
  if (isControl(c)) return false;
  if (filter_ && !filter_(c)) return false;
  return maxLength_ == 0 || getLength() < maxLength_;
}

bool TextField::append(const std::string& utf8) {
  bool changed = false;
  for (std::size_t i = 0; i < utf8.size();) {
    std::optional<char32_t> c = utf8::next(utf8, i);
    if (!c) continue;
    if (uppercase_ && *c >= U'a' && *c <= U'z') *c -= U'a' - U'A';
    if (!accepts(*c)) continue;
    utf8::append(text_, *c);
    changed = true;
  }
  return changed;
}

// --- editing --------------------------------------------------------------------------------------

void TextField::startEditing() {
  if (!isRunning()) return;
  TextInputRequest request;
  request.text = text_;
  request.maxLength = maxLength_;
  request.secure = secure_;
  request.kind = kind_;
  request.area = worldArea();
  TextInput& input = TextInput::instance();
  input.focus(this, request);
  if (input.focused() != this) return;
  caretClock_ = 0;
  if (editing_) return;
  editing_ = true;
  Director::instance().getTouchDispatcher().addListenerWithFixedPriority(outsideListener_.get(), kOutsidePriority);
  scheduleUpdate();
  refresh();
}

void TextField::stopEditing() {
  if (TextInput::instance().focused() == this) {
    TextInput::instance().blur(this);  // calls focusLost
  } else {
    endEditing();
  }
}

void TextField::endEditing() {
  const bool had = editing_ || !composition_.empty();
  editing_ = false;
  composition_.clear();
  Director::instance().getTouchDispatcher().removeListener(outsideListener_.get());
  unscheduleUpdate();
  if (had) refresh();
}

void TextField::insertText(const std::string& utf8) {
  composition_.clear();
  const bool changed = append(utf8);
  caretClock_ = 0;
  refresh();
  if (changed && onChanged_) {
    RefPtr<TextField> keep(this);  // a handler may remove the field
    onChanged_(this);
  }
}

void TextField::setComposition(const std::string& utf8, int /*cursor*/) {
  // The caret stays at the end of the composition: editing happens only at the end.
  composition_.clear();
  for (std::size_t i = 0; i < utf8.size();)
    if (auto c = utf8::next(utf8, i); c && !isControl(*c)) utf8::append(composition_, *c);
  caretClock_ = 0;
  refresh();
}

void TextField::deleteBackward() {
  if (text_.empty()) return;
  text_.erase(utf8::lastStart(text_));
  caretClock_ = 0;
  refresh();
  if (onChanged_) {
    RefPtr<TextField> keep(this);
    onChanged_(this);
  }
}

void TextField::submit() {
  RefPtr<TextField> keep(this);
  stopEditing();
  if (onSubmit_) onSubmit_(this);
}

void TextField::focusLost() { endEditing(); }

// --- touch ----------------------------------------------------------------------------------------

bool TextField::hitTest(Vec2 worldPoint) const {
  if (!isRunning()) return false;
  for (const Node* n = this; n; n = n->getParent()) {
    if (!n->isVisible()) return false;
    Rect clip;
    if (n != this && n->getClipRect(clip) && !clip.containsPoint(n->convertToNodeSpace(worldPoint))) return false;
  }
  return Rect({0, 0}, getContentSize()).containsPoint(convertToNodeSpace(worldPoint));
}

Rect TextField::worldArea() const {
  return getNodeToWorldTransform().applyToRect(Rect({0, 0}, getContentSize()));
}

void TextField::onEnter() {
  Node::onEnter();
  Director::instance().getTouchDispatcher().addListenerWithSceneGraphPriority(listener_.get(), this);
  runningFields().push_back(this);
}

void TextField::onExit() {
  stopEditing();
  Director::instance().getTouchDispatcher().removeListener(listener_.get());
  auto& fields = runningFields();
  fields.erase(std::remove(fields.begin(), fields.end(), this), fields.end());
  Node::onExit();
}

// --- drawing --------------------------------------------------------------------------------------

void TextField::update(float dt) { caretClock_ += dt; }

bool TextField::isCaretShown() const {
  return editing_ && std::fmod(caretClock_, kBlinkPeriod) < kBlinkPeriod / 2;
}

// What the labels show: the text (bullets when secure) and the composition after it, or the
// placeholder when both are empty.
void TextField::refresh() {
  if (!label_ || !compositionLabel_) return;
  const bool empty = text_.empty() && composition_.empty();
  if (empty) {
    label_->setString(placeholder_);
    label_->setTextColor(placeholderColor_);
  } else {
    label_->setString(secure_ ? bullets(getLength()) : text_);
    label_->setTextColor(textColor_);
  }
  compositionLabel_->setString(secure_ ? bullets(utf8::length(composition_)) : composition_);
  compositionLabel_->setTextColor(textColor_);
  place();
}

// Left-aligned; a text longer than the field slides left so that its end (and the caret) shows.
void TextField::place() {
  if (!label_ || !compositionLabel_) return;
  const Size size = getContentSize();
  const bool placeholderShown = text_.empty() && composition_.empty();
  const float textWidth = placeholderShown ? 0 : label_->getContentSize().width;
  const float total = textWidth + compositionLabel_->getContentSize().width + kCaretWidth;
  const float room = size.width - 2 * kInset;
  const float x = kInset - std::max(0.0f, total - room);
  label_->setPosition(placeholderShown ? kInset + kPlaceholderShift : x, size.height / 2);
  compositionLabel_->setPosition(x + textWidth, size.height / 2);
}

void TextField::onContentSizeChanged() { place(); }

bool TextField::getClipRect(Rect& out) const {
  const Size size = getContentSize();
  out = Rect({kClipInset, 0}, Size(std::max(0.0f, size.width - 2 * kClipInset), size.height));
  return true;
}

// The composition's underline and the caret; the labels draw themselves as children.
void TextField::draw(Renderer& renderer, const RenderState& state) {
  const float mid = getContentSize().height / 2;
  const Vec2 composition = compositionLabel_->getPosition();
  const float compositionWidth = compositionLabel_->getContentSize().width;
  const float line = std::max(1.5f, fontSize_ / 16);
  if (compositionWidth > 0)
    renderer.drawRect(Rect({composition.x, mid - fontSize_ * 0.62f}, Size(compositionWidth, line)), textColor_,
                      state);
  if (!isCaretShown()) return;
  const bool placeholderShown = text_.empty() && composition_.empty();
  const float caretX = placeholderShown ? kInset : composition.x + compositionWidth;
  const float height = fontSize_ * 1.15f;
  renderer.drawRect(Rect({caretX, mid - height / 2}, Size(kCaretWidth, height)), textColor_, state);
}

}  // namespace engine
