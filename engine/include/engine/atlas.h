// Sprite frames and atlases: a SpriteFrame is a rectangle of a texture; the SpriteFrameCache names
// them; an atlas is a property-list sheet whose frames go into that cache under their picture paths.
//
// The format is described in docs/content-formats.md. Loading is all or nothing: a missing sheet,
// a missing key or a frame outside its sheet adds no frame and returns the reason.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"
#include "engine/texture.h"

namespace engine {

class PlistValue;

// A rectangle of a texture, as stored in an atlas.
class SpriteFrame : public Ref {
 public:
  static SpriteFrame* create(Texture* texture, Rect rectInPixels);
  static SpriteFrame* create(Texture* texture, Rect rectInPixels, bool rotated, Vec2 offset,
                             Size originalSize);
  Texture* getTexture() const { return texture_.get(); }
  Rect getRect() const { return rect_; }
  bool isRotated() const { return rotated_; }
  // Offset of the trimmed rectangle's centre from the original picture's centre (points, y up).
  Vec2 getOffset() const { return offset_; }
  Size getOriginalSize() const { return originalSize_; }

 private:
  RefPtr<Texture> texture_;
  Rect rect_;
  bool rotated_ = false;
  Vec2 offset_;
  Size originalSize_;
};

// Named frames from atlases; Sprite::create(path) asks here first.
class SpriteFrameCache {
 public:
  static SpriteFrameCache& instance();
  void addSpriteFrame(SpriteFrame* frame, const std::string& name);
  SpriteFrame* getSpriteFrameByName(const std::string& name) const;
  void removeSpriteFrameByName(const std::string& name);
  void removeAll();
  std::size_t size() const { return frames_.size(); }
  // Every frame by name (what a state dump reads to name the frame a sprite shows).
  const std::map<std::string, RefPtr<SpriteFrame>>& frames() const { return frames_; }

 private:
  std::map<std::string, RefPtr<SpriteFrame>> frames_;
};

// --- atlases ------------------------------------------------------------------------------------
struct AtlasFrameInfo {
  std::string name;
  Rect rect;  // pixels in the sheet, top-left origin
  bool rotated = false;
  Vec2 offset;
  Size originalSize;
};

struct AtlasInfo {
  std::string sheet;  // picture path of the sheet, from the content root
  std::vector<AtlasFrameInfo> frames;
};

// Checks an atlas already read as a property list; `origin` names it in `error`.
bool parseAtlas(const PlistValue& root, const std::string& origin, AtlasInfo& out, std::string& error);
// Reads and checks an atlas without loading anything. `error` names the file and the fault.
bool readAtlas(const std::string& path, AtlasInfo& out, std::string& error);
// Reads an atlas, loads its sheet into the TextureCache and adds every frame to the
// SpriteFrameCache. False (logged, and in `error` when given) on any fault.
bool loadAtlas(const std::string& path, std::string* error = nullptr);

// True for a relative path of plain segments: not absolute, no "..", "." or empty segment, no
// backslash. Paths read from content files must pass before they reach the file system.
bool isSafeContentPath(const std::string& path);

}  // namespace engine
