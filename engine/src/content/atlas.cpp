/*
 * Turns an atlas property list into named sprite frames in the shared SpriteFrameCache. loadAtlas
 * reads and parses the plist, loads the sheet picture through TextureCache, checks the frames
 * against the sheet's size and registers them last, so a failure at an earlier stage adds no
 * frames. Parsing works on plain data and needs no texture; the bounds check has to wait until the
 * sheet's real size is known. Each stage reports failure through a message string, which loadAtlas
 * logs.
 */
#include "engine/atlas.h"

#include <cstdio>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/plist.h"
#include "engine/sprite.h"
#include "engine/texture.h"

namespace engine {

bool isSafeContentPath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  std::size_t start = 0;
  // The bound includes path.size() so that a trailing slash is caught: for "a/" the second round
  // starts at 2, finds an empty segment and refuses the path.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string segment = path.substr(start, slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = slash + 1;
  }
  return true;
}

namespace {

bool readFrame(const std::string& name, const PlistValue& value, AtlasFrameInfo& frame, std::string& why) {
  if (value.type() != PlistValue::Type::Dict) {
    why = "frame " + name + " is not a dictionary";
    return false;
  }
  // These four numbers are required, so their types are checked before conversion. The keys read
  // further down are optional and fall back to defaults.
  for (const char* key : {"x", "y", "w", "h"}) {
    const auto t = value[key].type();
    if (t != PlistValue::Type::Integer && t != PlistValue::Type::Real) {
      why = std::string("frame ") + name + " has no number " + key;
      return false;
    }
  }
  frame.name = name;
  frame.rect = Rect(float(value["x"].asDouble()), float(value["y"].asDouble()), float(value["w"].asDouble()),
                    float(value["h"].asDouble()));
  // An origin of 0 is allowed, but a width or height of 0 is not.
  if (frame.rect.origin.x < 0 || frame.rect.origin.y < 0 || frame.rect.size.width <= 0 ||
      frame.rect.size.height <= 0) {
    why = "frame " + name + " has a negative or empty rectangle";
    return false;
  }
  frame.rotated = value["rotated"].asBool(false);
  frame.offset = Vec2(float(value["offsetX"].asDouble(0)), float(value["offsetY"].asDouble(0)));
  // A rotated frame lies turned on the sheet, so its upright size swaps the sides: a 30 x 50
  // rectangle gives 50 x 30. This is the original size when sourceW and sourceH are absent.
  const Size stored = frame.rotated ? Size(frame.rect.size.height, frame.rect.size.width) : frame.rect.size;
  frame.originalSize = Size(float(value["sourceW"].asDouble(stored.width)), float(value["sourceH"].asDouble(stored.height)));
  return true;
}

}  // namespace

// Clears out first and then fills it as it goes, so after a false return it may hold the sheet
// name and the frames before the bad one. Use out only when the result is true.
bool parseAtlas(const PlistValue& root, const std::string& origin, AtlasInfo& out, std::string& error) {
  out = {};
  if (root["texture"].type() != PlistValue::Type::String) {
    error = "atlas " + origin + ": no \"texture\" string";
    return false;
  }
  out.sheet = root["texture"].asString();
  if (!isSafeContentPath(out.sheet)) {
    error = "atlas " + origin + ": sheet path " + out.sheet + " is not a plain relative path";
    return false;
  }
  if (root["frames"].type() != PlistValue::Type::Dict) {
    error = "atlas " + origin + ": no \"frames\" dictionary";
    return false;
  }
  for (const auto& [name, value] : root["frames"].asDict()) {
    AtlasFrameInfo frame;
    std::string why;
    if (!readFrame(name, value, frame, why)) {
      error = "atlas " + origin + ": " + why;
      return false;
    }
    out.frames.push_back(std::move(frame));
  }
  return true;
}

bool readAtlas(const std::string& path, AtlasInfo& out, std::string& error) {
  out = {};
  const PlistResult plist = readPlistFile(path);
  if (!plist.ok()) {
    error = "atlas " + path + ": " + plist.error;
    return false;
  }
  return parseAtlas(plist.root, path, out, error);
}

namespace {

// Touching the sheet's edge is allowed: on a sheet 256 wide, a frame at x 200 may be 56 wide but
// not 57. Negative origins were already refused by readFrame.
bool checkFramesInSheet(const AtlasInfo& atlas, Size sheet, std::string& why) {
  for (const auto& f : atlas.frames) {
    if (f.rect.maxX() > sheet.width || f.rect.maxY() > sheet.height) {
      why = "frame " + f.name + " lies outside the sheet " + atlas.sheet;
      return false;
    }
  }
  return true;
}

}  // namespace

bool loadAtlas(const std::string& path, std::string* errorOut) {
  std::string error;
  AtlasInfo atlas;
  bool ok = readAtlas(path, atlas, error);
  Texture* sheet = nullptr;
  if (ok) {
    sheet = TextureCache::instance().addImage(atlas.sheet);
    if (!sheet) {
      error = "atlas " + path + ": sheet " + atlas.sheet + " not found or not a PNG";
      ok = false;
    }
  }
  std::string why;
  // sheet is dereferenced only while ok holds, which implies that addImage returned a texture.
  if (ok && !checkFramesInSheet(atlas, sheet->getContentSize(), why)) {
    error = "atlas " + path + ": " + why;
    ok = false;
  }
  if (!ok) {
    engine::log(engine::LogLevel::Warning, "engine", "%s", error.c_str());
    if (errorOut) *errorOut = error;
    return false;
  }
  for (const auto& f : atlas.frames)
    SpriteFrameCache::instance().addSpriteFrame(
        SpriteFrame::create(sheet, f.rect, f.rotated, f.offset, f.originalSize), f.name);
  return true;
}

}  // namespace engine
