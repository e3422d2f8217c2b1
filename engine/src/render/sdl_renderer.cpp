#include "sdl/sdl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "engine/texture.h"

namespace engine {

namespace {

// Straight-alpha additive blending: the source scaled by its alpha is added, the target's alpha
// stays. Composed this way it matches SDL_BLENDMODE_ADD, which the software renderer also knows.
SDL_BlendMode additiveBlend() {
  static const SDL_BlendMode mode = SDL_ComposeCustomBlendMode(
      SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ZERO,
      SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
  return mode;
}

SDL_BlendMode sdlBlend(BlendMode mode) {
  return mode == BlendMode::Additive ? additiveBlend() : SDL_BLENDMODE_BLEND;
}

}  // namespace

struct SdlRenderer::Page {
  SDL_Texture* texture = nullptr;
  int shelfX = 0, shelfY = 0, shelfHeight = 0;  // the shelf being filled, left to right
  int live = 0;                                  // pictures placed here that still exist
  ~Page() {
    if (texture) SDL_DestroyTexture(texture);
  }
};

struct SdlRenderer::Uploaded {
  explicit Uploaded(const Texture* texture) : hold(const_cast<Texture*>(texture)) { hold->addBackendHold(); }
  ~Uploaded() {
    hold->removeBackendHold();
    if (own) SDL_DestroyTexture(own);
  }
  Uploaded(const Uploaded&) = delete;
  Uploaded& operator=(const Uploaded&) = delete;
  RefPtr<Texture> hold;  // keeps the address from being reused by another texture
  SDL_Texture* own = nullptr;  // a texture of its own (large pictures)
  Page* page = nullptr;        // or a place in an atlas page
  int x = 0, y = 0, w = 0, h = 0;
  std::uint64_t generation = 0;
};

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, int frameWidth, int frameHeight, float scale)
    : renderer_(renderer), width_(frameWidth), height_(frameHeight), scale_(scale) {
  SDL_RendererInfo info;
  software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SdlRenderer::~SdlRenderer() {
  textures_.clear();
  pages_.clear();
}

void SdlRenderer::beginFrame(Color4B clear) {
  clips_.clear();
  vertices_.clear();
  indices_.clear();
  batchOpen_ = false;
  batches_ = 0;
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(renderer_);
}

void SdlRenderer::endFrame() {
  flush();
  batchesLast_ = batches_;
  // Every few seconds at 60 fps, and as soon as the cache has released pictures, let go of
  // textures that only this backend still holds.
  const std::uint64_t releases = TextureCache::instance().releaseCount();
  if (++frames_ % 300 == 0 || releases != releasesSeen_) {
    releasesSeen_ = releases;
    purgeUnusedTextures();
  }
}

bool SdlRenderer::placeInAtlas(Uploaded& slot, int w, int h, const std::vector<std::uint8_t>& pixels) {
  const int pw = w + 2, ph = h + 2;  // with the copied border
  if (w > kAtlasMaxSide || h > kAtlasMaxSide) return false;
  if (!slot.page || slot.w != w || slot.h != h) {
    Page* page = pages_.empty() ? nullptr : pages_.back().get();
    if (page && page->shelfX + pw > kPageSize) {
      page->shelfY += page->shelfHeight;
      page->shelfX = 0;
      page->shelfHeight = 0;
    }
    if (!page || page->shelfY + ph > kPageSize) {
      auto fresh = std::make_unique<Page>();
      fresh->texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, kPageSize, kPageSize);
      if (!fresh->texture) return false;
      SDL_SetTextureScaleMode(fresh->texture, SDL_ScaleModeLinear);
      page = fresh.get();
      pages_.push_back(std::move(fresh));
    }
    if (slot.page) --slot.page->live;
    slot.page = page;
    ++page->live;
    slot.x = page->shelfX + 1;
    slot.y = page->shelfY + 1;
    slot.w = w;
    slot.h = h;
    page->shelfX += pw;
    page->shelfHeight = std::max(page->shelfHeight, ph);
  }
  // The picture with each edge row and column repeated once around it.
  std::vector<std::uint8_t> padded(std::size_t(pw) * ph * 4);
  for (int y = 0; y < ph; ++y) {
    const int sy = std::clamp(y - 1, 0, h - 1);
    for (int x = 0; x < pw; ++x) {
      const int sx = std::clamp(x - 1, 0, w - 1);
      std::copy_n(&pixels[(std::size_t(sy) * w + sx) * 4], 4, &padded[(std::size_t(y) * pw + x) * 4]);
    }
  }
  const SDL_Rect area{slot.x - 1, slot.y - 1, pw, ph};
  SDL_UpdateTexture(slot.page->texture, &area, padded.data(), pw * 4);
  return true;
}

SdlRenderer::Placement SdlRenderer::placementFor(const Texture* texture) {
  auto& slot = textures_[texture];
  if (!slot) slot = std::make_unique<Uploaded>(texture);
  texture->markShown();
  if (slot->generation != texture->generation() || (!slot->own && !slot->page)) {
    // A picture stored in pieces is put together here (drawsPicturesWhole).
    std::vector<std::uint8_t> whole;
    const bool compose = drawsPicturesWhole() && texture->isStoredInPieces();
    if (compose && !composePicture(*texture, whole)) return {};
    const auto& pixels = compose ? whole : texture->pixels();
    const int w = compose ? int(texture->getContentSize().width) : texture->getPixelsWide();
    const int h = compose ? int(texture->getContentSize().height) : texture->getPixelsHigh();
    if (w <= 0 || h <= 0 || pixels.size() < std::size_t(w) * std::size_t(h) * 4) return {};
    if (placeInAtlas(*slot, w, h, pixels)) {
      if (slot->own) SDL_DestroyTexture(slot->own);
      slot->own = nullptr;
    } else {
      if (slot->page) {
        --slot->page->live;
        slot->page = nullptr;
      }
      if (slot->own && (slot->w != w || slot->h != h)) {
        SDL_DestroyTexture(slot->own);
        slot->own = nullptr;
      }
      if (!slot->own) {
        slot->own = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!slot->own) return {};
        SDL_SetTextureScaleMode(slot->own, SDL_ScaleModeLinear);
      }
      SDL_UpdateTexture(slot->own, nullptr, pixels.data(), w * 4);
      slot->x = slot->y = 0;
      slot->w = w;
      slot->h = h;
    }
    slot->generation = texture->generation();
    // Uploaded: a picture from a file is decoded again should the upload be lost.
    texture->dropPixels();
  }
  if (slot->page) return {slot->page->texture, slot->x, slot->y, kPageSize, kPageSize};
  return {slot->own, 0, 0, slot->w, slot->h, true};
}

void SdlRenderer::purgeUnusedTextures() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    const Texture& texture = *it->second->hold;
    if (texture.getReferenceCount() == 1 || texture.isReleased()) {
      if (Page* page = it->second->page) --page->live;
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
  // A page whose pictures are all gone is dropped; the page being filled stays.
  for (std::size_t i = 0; i + 1 < pages_.size();) {
    if (pages_[i]->live == 0) {
      pages_.erase(pages_.begin() + std::ptrdiff_t(i));
    } else {
      ++i;
    }
  }
}

void SdlRenderer::forgetUploads() {
  flush();
  textures_.clear();
  pages_.clear();
}

void SdlRenderer::pixelOf(const AffineTransform& w, float x, float y, float& px, float& py) const {
  const Vec2 p = w.apply({x, y});
  px = p.x * scale_;
  py = float(height_) - p.y * scale_;
}

void SdlRenderer::drawQuad(const QuadDraw& quad, const RenderState& state) {
  if (!quad.texture || (!clips_.empty() && (clips_.back().x1 <= clips_.back().x0 ||
                                            clips_.back().y1 <= clips_.back().y0)))
    return;
  const Placement where = placementFor(quad.texture);
  if (!where.texture) return;
  const float tw = float(where.textureWidth), th = float(where.textureHeight);

  // Corners in order bottom-left, bottom-right, top-right, top-left, with the picture's own
  // normalised coordinates (u right, v down) before mirroring and atlas rotation.
  const float nodeX[4] = {quad.origin.x, quad.origin.x + quad.size.width, quad.origin.x + quad.size.width, quad.origin.x};
  const float nodeY[4] = {quad.origin.y, quad.origin.y, quad.origin.y + quad.size.height, quad.origin.y + quad.size.height};
  const float picU[4] = {0, 1, 1, 0};
  const float picV[4] = {1, 1, 0, 0};

  Vertex corners[4];
  for (int i = 0; i < 4; ++i) {
    float u = quad.flipX ? 1 - picU[i] : picU[i];
    float v = quad.flipY ? 1 - picV[i] : picV[i];
    if (quad.sourceRotated) {
      // Stored 90 degrees clockwise: the picture's top edge is the stored rectangle's right edge.
      const float storedU = 1 - v, storedV = u;
      u = storedU;
      v = storedV;
    }
    Vertex& c = corners[i];
    pixelOf(state.world, nodeX[i], nodeY[i], c.x, c.y);
    c.r = state.color.r;
    c.g = state.color.g;
    c.b = state.color.b;
    c.a = state.opacity;
    c.u = (float(where.x) + quad.source.origin.x + u * quad.source.size.width) / tw;
    c.v = (float(where.y) + quad.source.origin.y + v * quad.source.size.height) / th;
  }
  // SDL's software renderer (SDL 2.26) reads outside a large texture when it draws triangles
  // scaled up from it (a 640-pixel picture filling a 1080-pixel frame reads before the texture's
  // first row, and crashes once a GL driver is loaded); its scaled copy does not. So there an
  // upright picture with a texture of its own is copied instead.
  if (software_ && where.own && copyUpright(where.texture, quad.blend, corners, tw, th)) return;
  beginBatch(where.texture, quad.blend);
  addQuad(corners);
}

// Copies the quad (corners bottom-left, bottom-right, top-right, top-left) when its edges are
// along the axes in the frame and in the texture alike, one colour and not turned in the texture;
// false when it is not such a quad.
bool SdlRenderer::copyUpright(SDL_Texture* texture, BlendMode blend, const Vertex (&c)[4], float tw,
                              float th) {
  const bool upright = c[0].y == c[1].y && c[2].y == c[3].y && c[0].x == c[3].x && c[1].x == c[2].x;
  const bool straight = c[0].u == c[3].u && c[1].u == c[2].u && c[0].v == c[1].v && c[2].v == c[3].v;
  const auto colour = [](const Vertex& v) { return std::tuple(v.r, v.g, v.b, v.a); };
  const bool oneColour =
      colour(c[0]) == colour(c[1]) && colour(c[0]) == colour(c[2]) && colour(c[0]) == colour(c[3]);
  if (!upright || !straight || !oneColour) return false;
  // The left and top edges in the frame, and the texture coordinates there.
  const bool leftFirst = c[0].x <= c[1].x, topFirst = c[3].y <= c[0].y;
  const Vertex& left = leftFirst ? c[0] : c[1];
  const Vertex& right = leftFirst ? c[1] : c[0];
  const Vertex& top = topFirst ? c[3] : c[0];
  const Vertex& bottom = topFirst ? c[0] : c[3];
  const int flip = (left.u > right.u ? SDL_FLIP_HORIZONTAL : 0) | (top.v > bottom.v ? SDL_FLIP_VERTICAL : 0);
  const SDL_Rect source{
      int(std::lround(std::min(left.u, right.u) * tw)), int(std::lround(std::min(top.v, bottom.v) * th)),
      int(std::lround(std::abs(right.u - left.u) * tw)), int(std::lround(std::abs(bottom.v - top.v) * th))};
  const SDL_FRect target{left.x, top.y, right.x - left.x, bottom.y - top.y};
  if (source.w <= 0 || source.h <= 0 || target.w <= 0 || target.h <= 0) return true;  // nothing to draw
  flush();
  SDL_SetTextureColorMod(texture, c[0].r, c[0].g, c[0].b);
  SDL_SetTextureAlphaMod(texture, c[0].a);
  SDL_SetTextureBlendMode(texture, sdlBlend(blend));
  SDL_RenderCopyExF(renderer_, texture, &source, &target, 0, nullptr, SDL_RendererFlip(flip));
  ++batches_;
  return true;
}

void SdlRenderer::drawRect(const Rect& rect, Color4B color, const RenderState& state) {
  if (!clips_.empty() && (clips_.back().x1 <= clips_.back().x0 || clips_.back().y1 <= clips_.back().y0))
    return;
  const float xs[4] = {rect.minX(), rect.maxX(), rect.maxX(), rect.minX()};
  const float ys[4] = {rect.minY(), rect.minY(), rect.maxY(), rect.maxY()};
  Vertex corners[4];
  for (int i = 0; i < 4; ++i) {
    Vertex& c = corners[i];
    pixelOf(state.world, xs[i], ys[i], c.x, c.y);
    c.r = color.r;
    c.g = color.g;
    c.b = color.b;
    c.a = color.a;
    c.u = c.v = 0;
  }
  beginBatch(nullptr, BlendMode::Normal);
  addQuad(corners);
}

void SdlRenderer::beginBatch(SDL_Texture* texture, BlendMode blend) {
  if (batchOpen_ && texture == batchTexture_ && blend == batchBlend_) return;
  flush();
  batchOpen_ = true;
  batchTexture_ = texture;
  batchBlend_ = blend;
}

void SdlRenderer::addQuad(const Vertex (&corners)[4]) {
  const int base = int(vertices_.size());
  vertices_.insert(vertices_.end(), corners, corners + 4);
  for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
}

void SdlRenderer::flush() {
  if (!batchOpen_) return;
  batchOpen_ = false;
  if (vertices_.empty()) return;
  const SDL_BlendMode mode = sdlBlend(batchBlend_);
  if (batchTexture_) {
    // SDL keeps colour and alpha modulation from earlier calls; the vertex colours carry them.
    SDL_SetTextureColorMod(batchTexture_, 255, 255, 255);
    SDL_SetTextureAlphaMod(batchTexture_, 255);
    SDL_SetTextureBlendMode(batchTexture_, mode);
  } else {
    SDL_SetRenderDrawBlendMode(renderer_, mode);
  }
  const Vertex& v0 = vertices_.front();
  SDL_RenderGeometryRaw(renderer_, batchTexture_, &v0.x, int(sizeof(Vertex)),
                        reinterpret_cast<const SDL_Color*>(&v0.r), int(sizeof(Vertex)), &v0.u,
                        int(sizeof(Vertex)), int(vertices_.size()), indices_.data(),
                        int(indices_.size()), int(sizeof(int)));
  ++batches_;
  vertices_.clear();
  indices_.clear();
}

void SdlRenderer::pushClip(const Rect& worldRect) {
  flush();
  Clip c{int(std::lround(worldRect.minX() * scale_)), int(std::lround(float(height_) - worldRect.maxY() * scale_)),
         int(std::lround(worldRect.maxX() * scale_)), int(std::lround(float(height_) - worldRect.minY() * scale_))};
  c.x0 = std::max(c.x0, 0);
  c.y0 = std::max(c.y0, 0);
  c.x1 = std::min(c.x1, width_);
  c.y1 = std::min(c.y1, height_);
  if (!clips_.empty()) {
    const Clip& outer = clips_.back();
    c = {std::max(c.x0, outer.x0), std::max(c.y0, outer.y0), std::min(c.x1, outer.x1), std::min(c.y1, outer.y1)};
  }
  clips_.push_back(c);
  applyClip();
}

void SdlRenderer::popClip() {
  flush();
  if (!clips_.empty()) clips_.pop_back();
  applyClip();
}

void SdlRenderer::applyClip() {
  if (clips_.empty()) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  const Clip& c = clips_.back();
  // An empty clip draws nothing; the draw calls check it, so SDL only sees non-empty rectangles.
  if (c.x1 <= c.x0 || c.y1 <= c.y0) return;
  const SDL_Rect r{c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0};
  SDL_RenderSetClipRect(renderer_, &r);
}

bool SdlRenderer::readPixels(int& width, int& height, std::vector<std::uint8_t>& rgba) {
  flush();
  width = width_;
  height = height_;
  rgba.assign(std::size_t(width_) * std::size_t(height_) * 4, 0);
  // Without a clip, the read covers the whole frame on every backend.
  SDL_RenderSetClipRect(renderer_, nullptr);
  const bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), width_ * 4) == 0;
  applyClip();
  return ok;
}

// --- the surface ----------------------------------------------------------------------------------

namespace {

// Asked for before the window exists: SDL chooses the GL configuration when it creates it.
void requestGlAttributes(const SurfaceAttributes& a) {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.red);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.green);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blue);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alpha);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil);
}

}  // namespace

std::unique_ptr<RenderSurface> RenderSurface::create(const SurfaceOptions& options, std::string& error) {
  std::unique_ptr<RenderSurface> s(new RenderSurface());
  const int w = options.width, h = options.height;
  if (options.backend != RenderBackend::Software) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      s->ownsVideo_ = true;
      requestGlAttributes(options.attributes);
      Uint32 flags = options.backend == RenderBackend::Window ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
      s->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
      if (s->window_) {
        s->sdlRenderer_ = SDL_CreateRenderer(s->window_, -1, SDL_RENDERER_ACCELERATED);
        // A visible window can still be drawn by software when there is no accelerated driver.
        if (!s->sdlRenderer_ && options.backend == RenderBackend::Window)
          s->sdlRenderer_ = SDL_CreateRenderer(s->window_, -1, SDL_RENDERER_SOFTWARE);
      }
      if (s->sdlRenderer_) {
        s->backend_ = options.backend;
      } else {
        error = SDL_GetError();
        if (s->window_) SDL_DestroyWindow(s->window_);
        s->window_ = nullptr;
      }
    } else {
      error = SDL_GetError();
    }
    if (!s->sdlRenderer_ && !options.allowSoftwareFallback) return nullptr;
  }
  if (!s->sdlRenderer_) {
    s->memory_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (s->memory_) s->sdlRenderer_ = SDL_CreateSoftwareRenderer(s->memory_);
    if (!s->sdlRenderer_) {
      error = SDL_GetError();
      return nullptr;
    }
    s->backend_ = RenderBackend::Software;
  }
  s->renderer_ = std::make_unique<SdlRenderer>(s->sdlRenderer_, w, h, options.scale);
  // The offscreen driver draws into an EGL pbuffer, where swapping buffers does nothing, so no
  // frame would ever be handed to the GL driver: Mesa's llvmpipe then keeps binning every frame's
  // commands (and the pictures they read) into one ever larger scene, over a gigabyte within a
  // minute. Flushing after each present ends the frame as a window's swap does.
  if (s->backend_ == RenderBackend::Offscreen)
    s->flushGl_ = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFlush"));
  return s;
}

RenderSurface::~RenderSurface() {
  renderer_.reset();
  if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
  if (memory_) SDL_FreeSurface(memory_);
  if (window_) SDL_DestroyWindow(window_);
  if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void RenderSurface::present() {
  SDL_RenderPresent(sdlRenderer_);
  if (flushGl_) flushGl_();
}

bool RenderSurface::glAttributes(SurfaceAttributes& out) const {
  if (backend_ == RenderBackend::Software || !SDL_GL_GetCurrentContext()) return false;
  const std::pair<SDL_GLattr, int*> wanted[] = {
      {SDL_GL_RED_SIZE, &out.red},     {SDL_GL_GREEN_SIZE, &out.green}, {SDL_GL_BLUE_SIZE, &out.blue},
      {SDL_GL_ALPHA_SIZE, &out.alpha}, {SDL_GL_DEPTH_SIZE, &out.depth}, {SDL_GL_STENCIL_SIZE, &out.stencil}};
  for (const auto& [attribute, value] : wanted)
    if (SDL_GL_GetAttribute(attribute, value) != 0) return false;
  return true;
}

std::string RenderSurface::rendererName() const {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(sdlRenderer_, &info) != 0) return "";
  return info.name;
}

}  // namespace engine
