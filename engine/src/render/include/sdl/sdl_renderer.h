// The SDL2 drawing backend: draws the scene graph's quads and rectangles as textured triangles
// (SDL_RenderGeometry), so every node's full affine transform (skew included) reaches the screen.
//
// Coordinates: the scene works in design points (origin bottom left, y up); this backend maps them
// to frame pixels (origin top left, y down) with the view's scale. Colours use straight alpha on
// every SDL backend, so the software and the OpenGL renderers agree. Textures are uploaded once per
// engine::Texture and again when its generation() changes; a picture read from a file gives up its
// decoded pixels once uploaded, and a new renderer (a lost surface) decodes it again. Small textures share
// large atlas pages (each picture with a one-pixel border copied from its edge, so filtering never reaches a
// neighbour), which lets consecutive sprites of different pictures go to SDL as one batch.
//
// A RenderSurface owns the SDL window (if any) and the SDL renderer: a window on a display, a
// hidden window of the "offscreen" video driver (OpenGL through EGL) when headless, or the
// software renderer drawing into memory when neither is available. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/renderer.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
struct SDL_Surface;

namespace engine {

class SdlRenderer final : public Renderer {
 public:
  // Draws with `renderer` (not owned) onto a frame of frameWidth x frameHeight pixels, with
  // `scale` pixels per design point.
  SdlRenderer(SDL_Renderer* renderer, int frameWidth, int frameHeight, float scale);
  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  void beginFrame(Color4B clear) override;
  // Sends what is still batched; the frame is shown by the surface's present().
  void endFrame() override;
  void drawQuad(const QuadDraw& quad, const RenderState& state) override;
  void drawRect(const Rect& rect, Color4B color, const RenderState& state) override;
  void pushClip(const Rect& worldRect) override;
  void popClip() override;
  // SDL's software renderer samples its triangles to the nearest texel, so pieces drawn side by
  // side would not join as the whole picture does; there pictures in pieces are drawn whole.
  bool drawsPicturesWhole() const override { return software_; }

  // Sends the batched triangles to SDL now (before drawing with SDL directly or reading back).
  void flush();
  // The frame's pixels as RGBA rows, top to bottom (call before the frame is presented).
  bool readPixels(int& width, int& height, std::vector<std::uint8_t>& rgba);
  // Pixels of the frame per design point; the view's scale changes when the game sets its design
  // resolution.
  float getScale() const { return scale_; }
  void setScale(float scale) { scale_ = scale; }
  int getFrameWidth() const { return width_; }
  int getFrameHeight() const { return height_; }
  SDL_Renderer* sdl() const { return renderer_; }
  // Where an engine texture's pixels are on the GPU: an SDL texture (an atlas page or its own) and
  // the picture's top-left pixel in it. Uploaded on first use; texture is nullptr without pixels.
  struct Placement {
    SDL_Texture* texture = nullptr;
    int x = 0, y = 0;
    int textureWidth = 0, textureHeight = 0;
    bool own = false;  // a texture of its own, not an atlas page
  };
  Placement placementFor(const Texture* texture);
  // Pictures up to this size in both directions go into atlas pages of kPageSize squared.
  static constexpr int kAtlasMaxSide = 512;
  static constexpr int kPageSize = 2048;
  std::size_t atlasPageCount() const { return pages_.size(); }
  // Drops uploaded textures whose engine texture nobody else holds any more, or that the texture
  // cache has released.
  void purgeUnusedTextures();
  std::size_t uploadedTextureCount() const { return textures_.size(); }
  // Forgets every upload and atlas page, for a device whose textures were lost (SDL's
  // SDL_RENDER_DEVICE_RESET): the pictures are decoded and uploaded again as they are drawn.
  void forgetUploads();
  // Number of SDL_RenderGeometry and SDL_RenderCopy calls in the last frame (batches of triangles,
  // and the upright large pictures the software renderer copies, see drawQuad).
  int batchesLastFrame() const { return batchesLast_; }

 private:
  struct Uploaded;
  struct Page;
  bool placeInAtlas(Uploaded& slot, int w, int h, const std::vector<std::uint8_t>& pixels);
  struct Clip {
    int x0, y0, x1, y1;
  };
  struct Vertex {
    float x, y;
    std::uint8_t r, g, b, a;
    float u, v;
  };
  void applyClip();
  void beginBatch(SDL_Texture* texture, BlendMode blend);
  void addQuad(const Vertex (&corners)[4]);
  bool copyUpright(SDL_Texture* texture, BlendMode blend, const Vertex (&corners)[4], float textureWidth,
                   float textureHeight);
  void pixelOf(const AffineTransform& world, float x, float y, float& px, float& py) const;

  SDL_Renderer* renderer_;
  bool software_ = false;  // SDL's software renderer
  int width_, height_;
  float scale_;
  std::map<const Texture*, std::unique_ptr<Uploaded>> textures_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::vector<Clip> clips_;
  std::vector<Vertex> vertices_;
  std::vector<int> indices_;
  SDL_Texture* batchTexture_ = nullptr;
  BlendMode batchBlend_ = BlendMode::Normal;
  bool batchOpen_ = false;
  int batches_ = 0, batchesLast_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t releasesSeen_ = 0;  // the texture cache's release count at the last purge
};

// Which SDL renderer a surface uses.
enum class RenderBackend {
  Window,     // a visible window, accelerated when possible
  Offscreen,  // SDL's offscreen video driver: a hidden window with OpenGL through EGL
  Software,   // SDL's software renderer drawing into memory
};

struct SurfaceOptions {
  int width = 640, height = 960;
  float scale = 1;  // pixels per design point
  std::string title = "Velmora";
  RenderBackend backend = RenderBackend::Software;
  // When the requested backend cannot start, fall back to the software renderer.
  bool allowSoftwareFallback = true;
  // The OpenGL drawing surface's bits per colour channel, depth and stencil (Window and
  // Offscreen); the game sets them in its initGLContextAttrs hook, which runs before this.
  SurfaceAttributes attributes;
};

class RenderSurface {
 public:
  // Creates the window (if any) and renderer; nullptr with `error` set when nothing could start.
  // Window and Offscreen need SDL's video subsystem; the caller chooses the video driver first
  // (SDL_VIDEODRIVER) and this initialises SDL video as needed.
  static std::unique_ptr<RenderSurface> create(const SurfaceOptions& options, std::string& error);
  ~RenderSurface();
  RenderSurface(const RenderSurface&) = delete;
  RenderSurface& operator=(const RenderSurface&) = delete;

  SdlRenderer& renderer() { return *renderer_; }
  // Shows the frame (a window swaps buffers; memory targets keep the pixels; the offscreen surface
  // flushes the frame to the GL driver).
  void present();
  RenderBackend backend() const { return backend_; }
  // SDL's name of the renderer ("opengl", "opengles2", "software").
  std::string rendererName() const;
  // The attributes of the OpenGL surface drawn on, as the driver gave them (an OpenGL backend only;
  // false for the software renderer).
  bool glAttributes(SurfaceAttributes& out) const;
  SDL_Window* window() const { return window_; }

 private:
  RenderSurface() = default;
  SDL_Window* window_ = nullptr;
  SDL_Surface* memory_ = nullptr;
  SDL_Renderer* sdlRenderer_ = nullptr;
  std::unique_ptr<SdlRenderer> renderer_;
  RenderBackend backend_ = RenderBackend::Software;
  bool ownsVideo_ = false;
  void (*flushGl_)() = nullptr;  // glFlush, for surfaces whose present does not end the frame
};

}  // namespace engine
