// Pictures: textures (a PNG file by path) and the texture cache that loads each path once. Sprite
// frames (rectangles of a texture) and the atlases that name them are in atlas.h.
//
// A Texture knows its pixel size from the PNG header as soon as it is created, so content sizes are
// right without a display; its pixels are decoded on first request by a renderer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace engine {

class Texture : public Ref {
 public:
  // Reads the size from the PNG header at fullPath; nullptr when the file is missing or no PNG.
  static Texture* createFromFile(const std::string& key, const std::string& fullPath);
  // A texture made from pixels in memory (RGBA, straight alpha, rows top to bottom).
  static Texture* createFromPixels(const std::string& key, int width, int height,
                                   std::vector<std::uint8_t> rgba);
  const std::string& getKey() const { return key_; }
  const std::string& getFullPath() const { return fullPath_; }
  int getPixelsWide() const { return width_; }
  int getPixelsHigh() const { return height_; }
  Size getContentSize() const { return Size(float(width_), float(height_)); }
  // RGBA pixels, decoded on first call; empty when decoding failed.
  const std::vector<std::uint8_t>& pixels() const;
  // Changes whenever the pixels change, so backends know to upload again.
  std::uint64_t generation() const { return generation_; }

 private:
  std::string key_, fullPath_;
  int width_ = 0, height_ = 0;
  mutable bool decoded_ = false;
  mutable std::vector<std::uint8_t> rgba_;
  std::uint64_t generation_ = 1;
};

// Reads width and height from a PNG file's header. False when it is not a PNG.
bool readPngSize(const std::string& fullPath, int& width, int& height);
// Decodes a PNG file to RGBA (straight alpha). False on any error.
bool decodePng(const std::string& fullPath, int& width, int& height, std::vector<std::uint8_t>& rgba);

class TextureCache {
 public:
  static TextureCache& instance();
  // Loads the picture at path (resolved through the search paths) once; later calls share it.
  Texture* addImage(const std::string& path);
  Texture* getTextureForKey(const std::string& path) const;
  // Forgets the texture; the next addImage reads the file again.
  void removeTextureForKey(const std::string& path);
  void removeAll();
  std::size_t size() const { return textures_.size(); }

 private:
  std::map<std::string, RefPtr<Texture>> textures_;
};

}  // namespace engine
