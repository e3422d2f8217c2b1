#include "engine/texture.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "engine/atlas.h"
#include "engine/files.h"
#include "engine/log.h"

namespace engine {

bool readPngSize(const std::string& fullPath, int& width, int& height) {
  std::ifstream in(fullPath, std::ios::binary);
  unsigned char header[24];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (std::memcmp(header, kSignature, 8) != 0 || std::memcmp(header + 12, "IHDR", 4) != 0) return false;
  auto be32 = [&](int at) {
    return int((unsigned(header[at]) << 24) | (unsigned(header[at + 1]) << 16) |
               (unsigned(header[at + 2]) << 8) | unsigned(header[at + 3]));
  };
  width = be32(16);
  height = be32(20);
  return width > 0 && height > 0;
}

bool decodePng(const std::string& fullPath, int& width, int& height, std::vector<std::uint8_t>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, fullPath.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    rgba.clear();
    return false;
  }
  width = int(image.width);
  height = int(image.height);
  return true;
}

Texture* Texture::createFromFile(const std::string& key, const std::string& fullPath) {
  int w = 0, h = 0;
  if (!readPngSize(fullPath, w, h)) return nullptr;
  auto* t = new Texture();
  t->key_ = key;
  t->fullPath_ = fullPath;
  t->width_ = w;
  t->height_ = h;
  t->autorelease();
  return t;
}

Texture* Texture::createFromPixels(const std::string& key, int width, int height, std::vector<std::uint8_t> rgba) {
  if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * height * 4) return nullptr;
  auto* t = new Texture();
  t->key_ = key;
  t->width_ = width;
  t->height_ = height;
  t->rgba_ = std::move(rgba);
  t->decoded_ = true;
  t->autorelease();
  return t;
}

const std::vector<std::uint8_t>& Texture::pixels() const {
  if (!decoded_) {
    decoded_ = true;
    int w = 0, h = 0;
    if (!decodePng(fullPath_, w, h, rgba_) || w != width_ || h != height_) {
      engine::log(engine::LogLevel::Warning, "engine", "cannot decode picture %s", fullPath_.c_str());
      rgba_.clear();
    }
  }
  return rgba_;
}

void Texture::dropPixels() const {
  if (fullPath_.empty() || !decoded_) return;
  decoded_ = false;
  std::vector<std::uint8_t>().swap(rgba_);  // gives the memory back, not just the size
}

TextureCache& TextureCache::instance() {
  static TextureCache cache;
  return cache;
}

Texture* TextureCache::addImage(const std::string& path) {
  if (auto it = textures_.find(path); it != textures_.end()) return it->second.get();
  const std::string full = Files::instance().fullPathForFilename(path);
  Texture* t = full.empty() ? nullptr : Texture::createFromFile(path, full);
  if (!t) {
    engine::log(engine::LogLevel::Warning, "engine", "picture not found or not a PNG: %s", path.c_str());
    return nullptr;
  }
  textures_[path] = t;
  return t;
}

Texture* TextureCache::getTextureForKey(const std::string& path) const {
  auto it = textures_.find(path);
  return it == textures_.end() ? nullptr : it->second.get();
}

void TextureCache::removeTextureForKey(const std::string& path) {
  textures_.erase(path);
  unusedSince_.erase(path);
}

void TextureCache::removeAll() {
  textures_.clear();
  unusedSince_.clear();
}

// A node shows the picture when something other than the caches and the renderers' uploads holds
// it: the cache's own reference, each cached frame of an atlas sheet and each upload are not.
bool TextureCache::isInUse(const Texture& texture, int framesHolding) const {
  return texture.getReferenceCount() - 1 - framesHolding - texture.backendHolds() > 0;
}

std::size_t TextureCache::releaseUnused(double now, double grace) {
  // The frames of the frame cache that no node holds, by sheet; a sheet whose frame a node holds
  // is in use.
  std::map<const Texture*, int> idleFrames;
  std::map<const Texture*, bool> frameShown;
  for (const auto& [name, frame] : SpriteFrameCache::instance().frames()) {
    const Texture* sheet = frame->getTexture();
    ++idleFrames[sheet];
    if (frame->getReferenceCount() > 1) frameShown[sheet] = true;
  }
  std::size_t released = 0;
  for (auto it = textures_.begin(); it != textures_.end();) {
    Texture& texture = *it->second;
    const auto frames = idleFrames.find(&texture);
    const int framesHolding = frames == idleFrames.end() ? 0 : frames->second;
    const bool drawn = std::exchange(texture.shown_, false) && grace > 0;
    if (drawn || frameShown.count(&texture) != 0 || isInUse(texture, framesHolding)) {
      unusedSince_.erase(it->first);
      ++it;
      continue;
    }
    if (texture.isReleased()) {
      ++it;
      continue;
    }
    const double since = unusedSince_.emplace(it->first, now).first->second;
    if (now - since < grace) {
      ++it;
      continue;
    }
    unusedSince_.erase(it->first);
    texture.dropPixels();
    texture.released_ = true;
    ++released;
    // A sheet stays for its frames (they name it); any other picture is forgotten.
    it = framesHolding > 0 ? std::next(it) : textures_.erase(it);
  }
  if (released > 0) ++releaseCount_;
  return released;
}

}  // namespace engine
