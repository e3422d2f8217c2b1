/*
 * Shows either a whole picture or one frame of an atlas sheet, and takes its content size from
 * what it shows. The create functions build a sprite through one matching init function, which
 * ends in setTexture or setSpriteFrame. Those two keep the frame, the texture and the size in
 * step, and draw picks its path by whether a frame is set.
 */
#include "engine/sprite.h"

#include <cstdio>
#include <utility>

#include "engine/log.h"
#include "engine/renderer.h"

namespace engine {

Sprite* Sprite::create() { return engine::create<Sprite>(); }
namespace {
// Constructs a sprite, runs one of its init functions and autoreleases it; nullptr on failure.
template <class Init, class Arg>
Sprite* makeSprite(Init init, Arg&& arg) {
  auto* s = new Sprite();
  if (!(s->*init)(std::forward<Arg>(arg))) {
    // Nothing else has seen the sprite yet and it is not autoreleased, so it can be deleted
    // directly.
    delete s;
    return nullptr;
  }
  s->autorelease();
  return s;
}
}  // namespace

Sprite* Sprite::create(const std::string& path) { return makeSprite(&Sprite::initWithFile, path); }
Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
  return makeSprite(&Sprite::initWithSpriteFrameName, name);
}
Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) { return makeSprite(&Sprite::initWithSpriteFrame, frame); }
Sprite* Sprite::createWithTexture(Texture* texture) { return makeSprite(&Sprite::initWithTexture, texture); }

bool Sprite::init() {
  setAnchorPoint({0.5f, 0.5f});
  return true;
}

bool Sprite::initWithFile(const std::string& path) {
  init();
  return setTexture(path);
}

bool Sprite::initWithSpriteFrameName(const std::string& name) {
  init();
  return setSpriteFrame(name);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
  init();
  if (!frame) return false;
  setSpriteFrame(frame);
  return true;
}

bool Sprite::initWithTexture(Texture* texture) {
  init();
  if (!texture) return false;
  setTexture(texture);
  return true;
}

bool Sprite::setTexture(const std::string& path) {
  // Atlas frames come first: a frame with this name wins over a picture file of the same path. If
  // neither is found, the sprite keeps what it showed before.
  if (SpriteFrame* frame = SpriteFrameCache::instance().getSpriteFrameByName(path)) {
    setSpriteFrame(frame);
    return true;
  }
  Texture* t = TextureCache::instance().addImage(path);
  if (!t) return false;
  setTexture(t);
  return true;
}

void Sprite::setTexture(Texture* texture) {
  // A frame left over would make draw cut its rectangle out of the new texture.
  frame_.reset();
  texture_ = texture;
  setContentSize(texture ? texture->getContentSize() : Size());
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
  if (!frame) return;
  frame_ = frame;
  texture_ = frame->getTexture();
  // Uses the size before trimming, so layout and anchor do not shift when the sheet stores a frame
  // without its transparent border.
  setContentSize(frame->getOriginalSize());
}

bool Sprite::setSpriteFrame(const std::string& name) {
  SpriteFrame* frame = SpriteFrameCache::instance().getSpriteFrameByName(name);
  if (!frame) {
    engine::log(engine::LogLevel::Warning, "engine", "unknown atlas frame %s", name.c_str());
    return false;
  }
  setSpriteFrame(frame);
  return true;
}

void Sprite::draw(Renderer& renderer, const RenderState& state) {
  if (!texture_) return;
  const Size size = getContentSize();
  if (!frame_) {
    // A whole picture is stretched to the content size, while a frame below keeps its trimmed
    // size.
    drawPicture(renderer, texture_.get(), {0, 0}, size, flipX_, flipY_, blend_, state);
    return;
  }
  QuadDraw q;
  q.texture = texture_.get();
  q.flipX = flipX_;
  q.flipY = flipY_;
  q.blend = blend_;
  q.source = frame_->getRect();
  q.sourceRotated = frame_->isRotated();
  // A rotated frame lies on its side in the sheet, so its sides are swapped back: 20 by 50 in the
  // sheet is drawn 50 by 20.
  const Size trimmed = frame_->isRotated() ? Size(q.source.size.height, q.source.size.width) : q.source.size;
  // The trimmed picture sits centred on the original plus the frame's offset.
  q.size = trimmed;
  // For an original width of 100, a trimmed width of 60 and an offset of 5, the left edge is 40 /
  // 2 + 5 = 25.
  q.origin = {(size.width - trimmed.width) / 2 + frame_->getOffset().x,
              (size.height - trimmed.height) / 2 + frame_->getOffset().y};
  renderer.drawQuad(q, state);
}

}  // namespace engine
