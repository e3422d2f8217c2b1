/*
 * Builds atlas frames and keeps them by name in one shared cache. The cache holds a reference to
 * each frame, and lookups return a plain pointer without passing on ownership.
 */
#include "engine/atlas.h"

namespace engine {

SpriteFrame* SpriteFrame::create(Texture* texture, Rect rect) {
  // An untrimmed frame: its original size is that of its rectangle.
  return create(texture, rect, false, {0, 0}, rect.size);
}

SpriteFrame* SpriteFrame::create(Texture* texture, Rect rect, bool rotated, Vec2 offset, Size originalSize) {
  if (!texture) return nullptr;
  auto* f = new SpriteFrame();
  f->texture_ = texture;
  f->rect_ = rect;
  f->rotated_ = rotated;
  f->offset_ = offset;
  f->originalSize_ = originalSize;
  f->autorelease();
  return f;
}

SpriteFrameCache& SpriteFrameCache::instance() {
  static SpriteFrameCache cache;
  return cache;
}
void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
  // A frame already stored under the name is replaced; null is ignored.
  if (frame) frames_[name] = frame;
}
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
  auto it = frames_.find(name);
  return it == frames_.end() ? nullptr : it->second.get();
}
void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) { frames_.erase(name); }
void SpriteFrameCache::removeAll() { frames_.clear(); }

}  // namespace engine
