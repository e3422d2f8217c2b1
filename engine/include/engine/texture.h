// Pictures: textures (a PNG file by path) and the texture cache that loads each path once. Sprite
// frames (rectangles of a texture) and the atlases that name them are in atlas.h.
//
// A Texture knows its pixel size from the PNG header as soon as it is created, so content sizes are
// right without a display; its pixels are decoded on first request by a renderer. A picture read
// from a file keeps no pixels once a renderer has uploaded it (the renderer calls dropPixels): a
// lost surface or a new renderer decodes the file again.
//
// Pictures live as long as something shows them. The cache's pictures that no node holds any more
// (only the caches and a renderer's upload do) are released by releaseUnused, which the Director
// runs every second with a short grace, and at once under a memory warning: a released picture's
// pixels and upload are gone, and the next draw decodes and uploads it again.
//
// A large plain picture may be stored smaller than it is drawn: its PNG then carries a `drAw`
// chunk naming the drawn size and the pieces that make it up, each a rectangle of the stored
// pixels stretched over a rectangle of the drawn picture (a flat area is one stretched pixel, a
// gradient a one-pixel strip, the detail copies of its own pixels; see readPictureForm). Such a
// texture's content size is the drawn size; its pixels are the small stored picture, and drawing
// it (drawPicture, renderer.h) sends one quad per piece.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace engine {

// One piece of a picture stored in pieces: `source` in the stored pixels, `target` in the drawn
// picture's pixels, both with the origin at the top left and y down.
struct PicturePiece {
  Rect source;
  Rect target;
  bool operator==(const PicturePiece&) const = default;
};

// How a PNG file is drawn: as it is stored (a plain picture), or in pieces over its drawn size
// (no pieces at all for a picture that draws nothing, such as a fully open wipe).
struct PictureForm {
  int storedWidth = 0, storedHeight = 0;
  int drawnWidth = 0, drawnHeight = 0;
  bool inPieces = false;
  std::vector<PicturePiece> pieces;
};

class Texture : public Ref {
 public:
  // Reads the size from the PNG header at fullPath; nullptr when the file is missing or no PNG.
  static Texture* createFromFile(const std::string& key, const std::string& fullPath);
  // A texture made from pixels in memory (RGBA, straight alpha, rows top to bottom).
  static Texture* createFromPixels(const std::string& key, int width, int height,
                                   std::vector<std::uint8_t> rgba);
  const std::string& getKey() const { return key_; }
  const std::string& getFullPath() const { return fullPath_; }
  // The stored pixels' size: what a renderer uploads.
  int getPixelsWide() const { return width_; }
  int getPixelsHigh() const { return height_; }
  // The drawn size: the stored size, but for a picture stored in pieces.
  Size getContentSize() const { return Size(float(drawnWidth_), float(drawnHeight_)); }
  // Whether the picture is stored in pieces, and its pieces in drawing order.
  bool isStoredInPieces() const { return inPieces_; }
  const std::vector<PicturePiece>& pieces() const { return pieces_; }
  // RGBA pixels, decoded on first call; empty when decoding failed.
  const std::vector<std::uint8_t>& pixels() const;
  // Changes whenever the pixels change, so backends know to upload again.
  std::uint64_t generation() const { return generation_; }
  // Whether decoded pixels are held now.
  bool holdsPixels() const { return decoded_ && !rgba_.empty(); }
  // Frees the decoded pixels of a picture read from a file (pixels() decodes it again); a picture
  // made from pixels in memory has nowhere to read them again and keeps them.
  void dropPixels() const;

  // Set by TextureCache::releaseUnused; a renderer then drops its upload at its next purge. Drawing
  // the picture again (a renderer calling markShown) makes it resident again, and counts as a use
  // until the cache's next look (a picture drawn every frame without a node, as the platform's
  // overlays draw theirs, is in use).
  bool isReleased() const { return released_; }
  void markShown() const {
    released_ = false;
    shown_ = true;
  }
  // A renderer's upload holds the texture (so its address is not reused); these count such holds,
  // so the cache can tell them from a node's.
  void addBackendHold() const { ++backendHolds_; }
  void removeBackendHold() const { --backendHolds_; }
  int backendHolds() const { return backendHolds_; }

 private:
  friend class TextureCache;
  std::string key_, fullPath_;
  int width_ = 0, height_ = 0;
  int drawnWidth_ = 0, drawnHeight_ = 0;
  bool inPieces_ = false;
  std::vector<PicturePiece> pieces_;
  mutable bool decoded_ = false;
  mutable std::vector<std::uint8_t> rgba_;
  std::uint64_t generation_ = 1;
  mutable bool released_ = false;
  mutable bool shown_ = false;  // drawn since the cache last looked
  mutable int backendHolds_ = 0;
};

// Reads width and height from a PNG file's header. False when it is not a PNG.
bool readPngSize(const std::string& fullPath, int& width, int& height);
// Reads a PNG file's size and its `drAw` chunk, if any: text lines "size W H", then one line
// "piece SX SY SW SH TX TY TW TH" per piece, in drawing order (integers; sources inside the stored
// pixels, targets inside the drawn size). False when it is not a PNG, or its chunk is damaged or
// breaks these rules (such a picture is refused rather than drawn wrong).
bool readPictureForm(const std::string& fullPath, PictureForm& form);
// Parses the text of a `drAw` chunk for a picture of the stored size in `form`; false on any error.
bool parsePictureForm(const std::string& text, PictureForm& form);
// Puts a picture stored in pieces together at its drawn size (RGBA, straight alpha), each piece
// read with bilinear filtering as a GPU reads it; false when its pixels cannot be decoded.
bool composePicture(const Texture& texture, std::vector<std::uint8_t>& rgba);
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

  // Releases the pictures that no node has held and no renderer drawn for `grace` seconds of `now`
  // (a clock of the caller's; the Director passes its running time): a picture only the caches
  // hold is forgotten,
  // an atlas sheet whose frames no node holds keeps its frames but loses its pixels and upload. A
  // grace of 0 releases at once every picture no node holds, drawn lately or not (a memory
  // warning). Returns how many were released.
  std::size_t releaseUnused(double now, double grace);
  // Counts releases, so a renderer knows when to drop the uploads of released pictures.
  std::uint64_t releaseCount() const { return releaseCount_; }

 private:
  bool isInUse(const Texture& texture, int framesHolding) const;
  std::map<std::string, RefPtr<Texture>> textures_;
  std::map<std::string, double> unusedSince_;
  std::uint64_t releaseCount_ = 0;
};

}  // namespace engine
