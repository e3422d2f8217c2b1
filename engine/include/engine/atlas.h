// Atlases: property-list sheets whose frames go into the SpriteFrameCache under their picture paths.
//
// The format is described in docs/content-formats.md. Loading is all or nothing: a missing sheet,
// a missing key or a frame outside its sheet adds no frame and returns the reason.
#pragma once

#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/plist.h"

namespace engine {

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
