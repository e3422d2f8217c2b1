/*
 * Loads PNG pictures in two steps: creating a texture reads only the size and an optional list of
 * pieces from the file's chunks, and the pixels are decoded when first asked for. The cache holds
 * textures by the path they were requested with. It lets go of those that nothing but the caches
 * and uploads has held for a given time, and the reference counts of textures and atlas frames
 * decide what is still in use.
 */
#include "engine/texture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/atlas.h"
#include "engine/files.h"
#include "engine/log.h"

namespace engine {

// The first 24 bytes are enough: 8 of signature, 4 of chunk length, the type IHDR at 12, the width
// at 16 and the height at 20.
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
  // A size with the top bit set turns negative as an int and is refused here together with zero.
  return width > 0 && height > 0;
}

namespace {

// Can go on from an earlier result: the inversion at the start undoes the one at the end, so a sum
// over two blocks equals the sum over both in one piece.
std::uint32_t crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // Subtracting the low bit from 0 gives all ones or all zeros, so the polynomial is mixed in
    // only when that bit is set.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

constexpr int kLargestDrawnSide = 16384;
constexpr std::size_t kLargestFormChunk = 1 << 20;

}  // namespace

// Expects one "size" line with the drawn width and height, then "piece" lines of eight numbers: x,
// y, width and height in the stored picture, then the same in the drawn one. The stored size must
// already be in the form, because pieces are checked against it. After a false result the form may
// be half filled and should be dropped.
bool parsePictureForm(const std::string& text, PictureForm& form) {
  std::istringstream lines(text);
  std::string line;
  bool sized = false;
  form.pieces.clear();
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    // A second size line fails this test and ends in the refusal below, so pieces already checked
    // cannot end up outside a smaller picture.
    if (word == "size" && !sized) {
      if (!(words >> form.drawnWidth >> form.drawnHeight)) return false;
      if (form.drawnWidth <= 0 || form.drawnHeight <= 0 || form.drawnWidth > kLargestDrawnSide ||
          form.drawnHeight > kLargestDrawnSide)
        return false;
      sized = true;
    } else if (word == "piece" && sized) {
      long v[8];
      for (long& n : v)
        if (!(words >> n)) return false;
      const bool sourceInside = v[0] >= 0 && v[1] >= 0 && v[2] > 0 && v[3] > 0 &&
                                v[0] + v[2] <= form.storedWidth && v[1] + v[3] <= form.storedHeight;
      const bool targetInside = v[4] >= 0 && v[5] >= 0 && v[6] > 0 && v[7] > 0 &&
                                v[4] + v[6] <= form.drawnWidth && v[5] + v[7] <= form.drawnHeight;
      if (!sourceInside || !targetInside) return false;
      form.pieces.push_back({Rect(float(v[0]), float(v[1]), float(v[2]), float(v[3])),
                             Rect(float(v[4]), float(v[5]), float(v[6]), float(v[7]))});
    } else {
      return false;
    }
    if (words >> word) return false;  // nothing after the numbers
  }
  form.inPieces = sized;
  return sized;
}

bool readPictureForm(const std::string& fullPath, PictureForm& form) {
  form = PictureForm();
  if (!readPngSize(fullPath, form.storedWidth, form.storedHeight)) return false;
  // Without a drAw chunk the picture is drawn at its stored size and has no pieces, and that
  // counts as success.
  form.drawnWidth = form.storedWidth;
  form.drawnHeight = form.storedHeight;
  // The chunks before the first image data; a `drAw` chunk sits among them.
  std::ifstream in(fullPath, std::ios::binary);
  in.seekg(8);
  for (;;) {
    unsigned char head[8];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return true;  // the decoder will say
    const std::uint32_t length = be32(head);
    if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0) return true;
    if (std::memcmp(head + 4, "drAw", 4) != 0) {
      // Skips the chunk's data and the 4 bytes of its checksum, which the length does not include.
      in.seekg(std::streamoff(length) + 4, std::ios::cur);
      continue;
    }
    // The length comes from the file, so it is limited before that much memory is requested.
    if (length > kLargestFormChunk) return false;
    std::string data(length, '\0');
    unsigned char crc[4];
    if (!in.read(data.data(), std::streamsize(length)) || !in.read(reinterpret_cast<char*>(crc), 4))
      return false;
    // A PNG checksum covers the chunk's type and data but not its length, so the sum over the type
    // is the start for the sum over the data.
    const std::uint32_t sum =
        crc32(reinterpret_cast<const unsigned char*>(data.data()), data.size(), crc32(head + 4, 4));
    if (sum != be32(crc)) return false;
    return parsePictureForm(data, form);
  }
}

// Builds the drawn picture from its pieces, blending the four nearest stored pixels for each
// output pixel. Places that no piece covers stay fully transparent, and a later piece overwrites
// an earlier one. Returns false when the pixels are missing, as they are after a failed decode.
bool composePicture(const Texture& texture, std::vector<std::uint8_t>& rgba) {
  const std::vector<std::uint8_t>& stored = texture.pixels();
  const int sw = texture.getPixelsWide(), sh = texture.getPixelsHigh();
  if (stored.size() != std::size_t(sw) * std::size_t(sh) * 4) return false;
  const int dw = int(texture.getContentSize().width), dh = int(texture.getContentSize().height);
  rgba.assign(std::size_t(dw) * std::size_t(dh) * 4, 0);
  // Clamping repeats the border pixels, since the blend also asks for positions just outside the
  // picture, such as -1.
  const auto texel = [&](int x, int y, int c) {
    return float(
        stored[(std::size_t(std::clamp(y, 0, sh - 1)) * sw + std::size_t(std::clamp(x, 0, sw - 1))) * 4 + c]);
  };
  for (const PicturePiece& p : texture.pieces()) {
    const int tx0 = int(p.target.minX()), ty0 = int(p.target.minY());
    const int tw = int(p.target.size.width), th = int(p.target.size.height);
    const float stepX = p.source.size.width / float(tw), stepY = p.source.size.height / float(th);
    for (int y = 0; y < th; ++y) {
      // Maps pixel centre to pixel centre. At equal size the step is 1, v is a whole number and
      // the pixel is copied unchanged. Going from 2 rows to 4 the step is 0.5, and row 0 gives v =
      // -0.25, so v0 = -1 and fv = 0.75.
      const float v = p.source.minY() + (float(y) + 0.5f) * stepY - 0.5f;
      const int v0 = int(std::floor(v));
      const float fv = v - float(v0);
      for (int x = 0; x < tw; ++x) {
        const float u = p.source.minX() + (float(x) + 0.5f) * stepX - 0.5f;
        const int u0 = int(std::floor(u));
        const float fu = u - float(u0);
        std::uint8_t* out = &rgba[(std::size_t(ty0 + y) * dw + std::size_t(tx0 + x)) * 4];
        for (int c = 0; c < 4; ++c) {
          const float top = texel(u0, v0, c) * (1 - fu) + texel(u0 + 1, v0, c) * fu;
          const float bottom = texel(u0, v0 + 1, c) * (1 - fu) + texel(u0 + 1, v0 + 1, c) * fu;
          out[c] = std::uint8_t(std::lround(std::clamp(top * (1 - fv) + bottom * fv, 0.0f, 255.0f)));
        }
      }
    }
  }
  return true;
}

bool decodePng(const std::string& fullPath, int& width, int& height, std::vector<std::uint8_t>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, fullPath.c_str())) return false;
  // Must be set between the two read calls: it makes libpng convert to four bytes a pixel, and the
  // buffer size on the next line depends on it.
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
  PictureForm form;
  if (!readPictureForm(fullPath, form)) return nullptr;
  auto* t = new Texture();
  t->key_ = key;
  t->fullPath_ = fullPath;
  t->width_ = form.storedWidth;
  t->height_ = form.storedHeight;
  t->drawnWidth_ = form.drawnWidth;
  t->drawnHeight_ = form.drawnHeight;
  t->inPieces_ = form.inPieces;
  t->pieces_ = std::move(form.pieces);
  t->autorelease();
  return t;
}

Texture* Texture::createFromPixels(const std::string& key, int width, int height, std::vector<std::uint8_t> rgba) {
  // Four bytes a pixel, so a 2 by 2 picture needs exactly 16.
  if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * height * 4) return nullptr;
  auto* t = new Texture();
  t->key_ = key;
  t->width_ = t->drawnWidth_ = width;
  t->height_ = t->drawnHeight_ = height;
  t->rgba_ = std::move(rgba);
  // There is no file behind this texture, so pixels() must not try to decode one.
  t->decoded_ = true;
  t->autorelease();
  return t;
}

const std::vector<std::uint8_t>& Texture::pixels() const {
  if (!decoded_) {
    // Set before the attempt, so a broken file is decoded and reported once, and later calls
    // return the empty list at once.
    decoded_ = true;
    int w = 0, h = 0;
    // The size must match the one read at creation, because the pieces were checked against that.
    if (!decodePng(fullPath_, w, h, rgba_) || w != width_ || h != height_) {
      engine::log(engine::LogLevel::Warning, "engine", "cannot decode picture %s", fullPath_.c_str());
      rgba_.clear();
    }
  }
  return rgba_;
}

void Texture::dropPixels() const {
  // Pixels that did not come from a file could not be decoded again, so they are kept.
  if (fullPath_.empty() || !decoded_) return;
  decoded_ = false;
  std::vector<std::uint8_t>().swap(rgba_);  // gives the memory back, not just the size
}

TextureCache& TextureCache::instance() {
  static TextureCache cache;
  return cache;
}

// The key is the path as requested, not the full path. The cache holds a reference, so callers get
// a plain pointer. Failures are not remembered: the next request looks for the file again.
Texture* TextureCache::addImage(const std::string& path) {
  if (auto it = textures_.find(path); it != textures_.end()) return it->second.get();
  const std::string full = Files::instance().fullPathForFilename(path);
  Texture* t = full.empty() ? nullptr : Texture::createFromFile(path, full);
  if (!t) {
    engine::log(engine::LogLevel::Warning, "engine", "picture not found, not a PNG or its pieces damaged: %s",
                path.c_str());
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
  // With 4 references, 1 from the cache, 2 from frames and 1 from an upload, nothing is left and
  // the picture is idle; one more holder makes it 1 and in use.
  return texture.getReferenceCount() - 1 - framesHolding - texture.backendHolds() > 0;
}

// Meant to be called repeatedly: one call notes when a picture was first seen idle, and a later
// one releases it once the grace has passed. Returns how many were released.
std::size_t TextureCache::releaseUnused(double now, double grace) {
  // The frames of the frame cache that no node holds, by sheet; a sheet whose frame a node holds
  // is in use.
  std::map<const Texture*, int> idleFrames;
  std::map<const Texture*, bool> frameShown;
  for (const auto& [name, frame] : SpriteFrameCache::instance().frames()) {
    const Texture* sheet = frame->getTexture();
    // Counts each cached frame, held by a node or not, because isInUse subtracts the references
    // that the frames have on their sheet.
    ++idleFrames[sheet];
    // One reference is the frame cache's own, so a second means somebody is using the frame.
    if (frame->getReferenceCount() > 1) frameShown[sheet] = true;
  }
  std::size_t released = 0;
  for (auto it = textures_.begin(); it != textures_.end();) {
    Texture& texture = *it->second;
    const auto frames = idleFrames.find(&texture);
    const int framesHolding = frames == idleFrames.end() ? 0 : frames->second;
    // The mark is cleared on each pass and protects a picture only when there is a grace; with 0
    // the references alone decide.
    const bool drawn = std::exchange(texture.shown_, false) && grace > 0;
    if (drawn || frameShown.count(&texture) != 0 || isInUse(texture, framesHolding)) {
      // Being in use resets the clock, so the next idle spell gets its full grace.
      unusedSince_.erase(it->first);
      ++it;
      continue;
    }
    // A sheet kept for its frames after an earlier release is not released or counted twice.
    if (texture.isReleased()) {
      ++it;
      continue;
    }
    // emplace leaves an existing time alone: first seen idle at 100 with a grace of 10, a picture
    // goes on the first pass from 110 on. With a grace of 0 the difference 0 is enough at once.
    const double since = unusedSince_.emplace(it->first, now).first->second;
    if (now - since < grace) {
      ++it;
      continue;
    }
    // This and the lines that touch the texture come before the erase below, which ends the
    // iterator and may destroy the texture.
    unusedSince_.erase(it->first);
    texture.dropPixels();
    texture.released_ = true;
    ++released;
    // A sheet stays for its frames (they name it); any other picture is forgotten.
    it = framesHolding > 0 ? std::next(it) : textures_.erase(it);
  }
  // Counts passes that released something, not pictures.
  if (released > 0) ++releaseCount_;
  return released;
}

}  // namespace engine
