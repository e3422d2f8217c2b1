/*
 * Implements a node that shows one of up to three pictures and turns touches into callbacks.
 * Pictures are resolved to sprite frames when loaded, and the normal one also sets the content
 * size that hit testing and drawing rely on. Between onEnter() and onExit() the listener is
 * registered with the director's touch dispatcher; a touch that begins on the button sets
 * highlighted_, moves recompute it, and the end clears it before the click handler runs. draw()
 * picks the picture from enabled_ and highlighted_ each time.
 */
#include "engine/button.h"

#include "engine/director.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/sprite.h"
#include "engine/table_view.h"

namespace engine {

// A cached frame wins over an image file of the same name; the file is tried only when source is
// not AtlasFrame, and its frame then covers the whole texture.
SpriteFrame* resolvePicture(const std::string& path, PictureSource source) {
  if (path.empty()) return nullptr;
  if (SpriteFrame* frame = SpriteFrameCache::instance().getSpriteFrameByName(path)) return frame;
  if (source == PictureSource::AtlasFrame) return nullptr;
  Texture* texture = TextureCache::instance().addImage(path);
  if (!texture) return nullptr;
  // A frame is one rectangle of its texture; a picture stored in pieces is drawn only by a sprite.
  if (texture->isStoredInPieces()) {
    engine::log(engine::LogLevel::Warning, "engine", "a picture stored in pieces cannot be a frame: %s",
                path.c_str());
    return nullptr;
  }
  return SpriteFrame::create(texture, Rect({0, 0}, texture->getContentSize()));
}

Button* Button::create() { return engine::create<Button>(); }

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled,
                       PictureSource source) {
  auto* b = new Button();
  if (!b->init(normal, pressed, disabled, source)) {
    // Deleted directly because autorelease() has not been called yet; afterwards the pool would
    // release it a second time.
    delete b;
    return nullptr;
  }
  b->autorelease();
  return b;
}

bool Button::init() {
  setAnchorPoint({0.5f, 0.5f});
  listener_ = TouchListener::create();
  listener_->setSwallowTouches(true);
  listener_->onTouchBegan = [this](Touch* t) { return takeTouch(t); };
  listener_->onTouchMoved = [this](Touch* t) { touchMoved(t); };
  listener_->onTouchEnded = [this](Touch* t) { touchEnded(t); };
  listener_->onTouchCancelled = [this](Touch* t) { touchCancelled(t); };
  return true;
}

bool Button::init(const std::string& normal, const std::string& pressed, const std::string& disabled,
                  PictureSource source) {
  // The qualified call runs Button's own set-up even where a subclass overrides init().
  Button::init();
  if (!loadTextureNormal(normal, source)) return false;
  // An empty name leaves the slot unset and draw() falls back to the normal picture, but a name
  // that cannot be loaded fails the whole init.
  if (!pressed.empty() && !loadTexturePressed(pressed, source)) return false;
  if (!disabled.empty() && !loadTextureDisabled(disabled, source)) return false;
  return true;
}

namespace {
bool loadInto(RefPtr<SpriteFrame>& slot, const std::string& picture, PictureSource source) {
  SpriteFrame* frame = resolvePicture(picture, source);
  if (!frame) {
    engine::log(engine::LogLevel::Warning, "engine", "button picture not found: %s", picture.c_str());
    return false;
  }
  // Reached only on success, so a failed load keeps the earlier picture.
  slot = frame;
  return true;
}
}  // namespace

bool Button::loadTextureNormal(const std::string& picture, PictureSource source) {
  if (!loadInto(normal_, picture, source)) return false;
  setContentSize(normal_->getOriginalSize());
  return true;
}
bool Button::loadTexturePressed(const std::string& picture, PictureSource source) {
  return loadInto(pressed_, picture, source);
}
bool Button::loadTextureDisabled(const std::string& picture, PictureSource source) {
  return loadInto(disabled_, picture, source);
}

void Button::setTouchEnabled(bool on) {
  touchEnabled_ = on;
  if (!on) highlighted_ = false;
}

void Button::setEnabled(bool on) {
  enabled_ = on;
  if (!on) highlighted_ = false;
}

void Button::onEnter() {
  Node::onEnter();
  Director::instance().getTouchDispatcher().addListenerWithSceneGraphPriority(listener_.get(), this);
}

void Button::onExit() {
  Director::instance().getTouchDispatcher().removeListener(listener_.get());
  // No end or cancel can be counted on once the listener is removed; without this the button could
  // come back drawn as pressed.
  highlighted_ = false;
  Node::onExit();
}

bool Button::hitTest(Vec2 worldPoint) const {
  if (!isRunning() || !touchEnabled_ || !enabled_) return false;
  for (const Node* n = this; n; n = n->getParent()) {
    if (!n->isVisible()) return false;
    Rect clip;
    // Parts cut off by an ancestor's clip cannot be touched; each clip is tested in that
    // ancestor's own node space.
    if (n != this && n->getClipRect(clip) && !clip.containsPoint(n->convertToNodeSpace(worldPoint))) return false;
  }
  const Size size = getContentSize();
  return Rect({0, 0}, size).containsPoint(convertToNodeSpace(worldPoint));
}

TableView* Button::scrollingAncestor() const {
  for (Node* n = getParent(); n; n = n->getParent())
    if (auto* table = dynamic_cast<TableView*>(n)) return table;
  return nullptr;
}

bool Button::takeTouch(Touch* touch) {
  if (!hitTest(touch->getLocation())) return false;
  // Inside a table the touch is shared, so that a drag that starts on the button still scrolls.
  listener_->setSwallowTouches(scrollingAncestor() == nullptr);
  highlighted_ = true;
  notify(ButtonTouchEvent::Began);
  return true;
}

void Button::touchMoved(Touch* touch) {
  const TableView* table = scrollingAncestor();
  // Sliding off the button drops the highlight and sliding back restores it, unless the table has
  // begun to drag.
  highlighted_ = hitTest(touch->getLocation()) && !(table && table->isDragging());
  notify(ButtonTouchEvent::Moved);
}

void Button::touchEnded(Touch* touch) {
  RefPtr<Button> keep(this);  // a handler may remove the button
  const TableView* table = scrollingAncestor();
  // Decided before notify(), so a handler that moves or disables the button does not change
  // whether this touch clicks.
  const bool inside = hitTest(touch->getLocation()) && !(table && table->isDragging());
  highlighted_ = false;
  notify(ButtonTouchEvent::Ended);
  if (inside && onClick_) onClick_(this);
}

void Button::touchCancelled(Touch* touch) {
  highlighted_ = false;
  notify(ButtonTouchEvent::Cancelled);
}

void Button::notify(ButtonTouchEvent event) {
  RefPtr<Button> keep(this);
  if (onTouch_) onTouch_(this, event);
}

void Button::draw(Renderer& renderer, const RenderState& state) {
  SpriteFrame* frame = normal_.get();
  if (!enabled_ && disabled_) frame = disabled_.get();
  else if (highlighted_ && pressed_) frame = pressed_.get();
  if (!frame) return;
  QuadDraw q;
  q.texture = frame->getTexture();
  q.source = frame->getRect();
  q.sourceRotated = frame->isRotated();
  // A rotated frame's rectangle is turned in the texture: 30 x 80 there is drawn 80 x 30.
  const Size trimmed = frame->isRotated() ? Size(q.source.size.height, q.source.size.width) : q.source.size;
  // Pictures of another size than the normal one are drawn centred on the button.
  const Size size = getContentSize();
  const Size original = frame->getOriginalSize();
  const Vec2 base{(size.width - original.width) / 2, (size.height - original.height) / 2};
  q.size = trimmed;
  // For a 100 x 40 button, a 90 x 36 original gives base (5, 2); trimmed to 80 x 30 with offset
  // (1, -2), it lands at (11, 3).
  q.origin = {base.x + (original.width - trimmed.width) / 2 + frame->getOffset().x,
              base.y + (original.height - trimmed.height) / 2 + frame->getOffset().y};
  renderer.drawQuad(q, state);
}

}  // namespace engine
