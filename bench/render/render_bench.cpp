// Frame time of a full 640 x 960 scene: 300 sprites (60 rotated and skewed, 20 additive) and 10
// labels, drawn headless on the default renderer (offscreen OpenGL) and on the software renderer;
// and how close the engine's frame comes to its floor: the same frame's vertices, recorded once,
// submitted straight to SDL with one geometry call per atlas page and blend mode (same run).
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench_report.h"
#include "engine/label.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "sdl/sdl_renderer.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "fonts.h"

namespace {

// Makes a 64 x 64 disc of one colour with straight alpha; i shifts the colour and names the
// texture, so each i needs its own. Red is 80 + 40 * i in a byte: the 0 to 3 used here give 80 to
// 200, while i = 5 would wrap at 280.
engine::Texture* discTexture(int i) {
  const int n = 64;
  std::vector<std::uint8_t> rgba(std::size_t(n) * n * 4);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // The half pixel centres the disc between pixels 31 and 32, so offsets run evenly from -31.5
      // to 31.5.
      const float dx = x - n / 2.0f + 0.5f, dy = y - n / 2.0f + 0.5f;
      std::uint8_t* p = &rgba[(std::size_t(y) * n + x) * 4];
      p[0] = std::uint8_t(80 + 40 * i), p[1] = std::uint8_t(200 - 20 * i), p[2] = 160;
      // Alpha falls from 1 to 0 over the last pixel of the radius. At x = 0, y = 32 the distance
      // is about 31.5, which leaves about 0.5 and an alpha of 126; a corner, about 44.5 away,
      // clamps to 0.
      p[3] = std::uint8_t(std::clamp(n / 2.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f) * 255);
    }
  }
  return engine::Texture::createFromPixels("bench-disc-" + std::to_string(i), n, n, std::move(rgba));
}

// The pointers in turning are plain and name children of scene, so they are for use only while
// scene is held.
struct BenchScene {
  engine::RefPtr<engine::Scene> scene;
  std::vector<engine::Sprite*> turning;
};

constexpr std::size_t kSprites = 300, kLabels = 10;

// Builds the same scene on every call, with no random placing, so the benchmarks draw equal work.
// Neighbouring sprites take different textures (i % 4), and the remainders keep centres within x
// 20 to 619 and y 20 to 939.
BenchScene buildScene() {
  BenchScene b;
  b.scene = engine::Scene::create();
  b.scene->addChild(engine::ColorLayer::create({30, 40, 60, 255}, 640, 960));
  std::vector<engine::Texture*> textures;
  for (int i = 0; i < 4; ++i) textures.push_back(discTexture(i));
  for (int i = 0; i < int(kSprites); ++i) {
    auto* s = engine::Sprite::createWithTexture(textures[std::size_t(i % 4)]);
    s->setPosition(float(20 + (i * 37) % 600), float(20 + (i * 53) % 920));
    // Sprites 0 to 59 are turned, skewed and enlarged, 60 to 79 are additive and translucent, and
    // the other 220 stay plain.
    if (i < 60) {
      s->setRotation(float(i * 7));
      s->setSkewX(20);
      s->setScale(1.3f);
      b.turning.push_back(s);
    } else if (i < 80) {
      s->setBlendMode(engine::BlendMode::Additive);
      s->setOpacity(180);
    }
    b.scene->addChild(s);
  }
  const std::string font = host::findDefaultFontPath();
  for (int i = 0; i < int(kLabels); ++i) {
    auto* label = engine::Label::createWithTTF("Coins " + std::to_string(1000 * i), font, 32);
    label->setPosition(320, float(60 + i * 90));
    label->enableOutline({0, 0, 0, 255}, 2);
    b.scene->addChild(label);
  }
  return b;
}

// Times whole frames with its own clock and reports their mean in milliseconds under counter; the
// renderer's name becomes the label.
void frames(benchmark::State& state, engine::RenderBackend backend, const char* counter) {
  // SDL reads this hint when its video part starts, so it is set before the surface is created.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  engine::SurfaceOptions o;
  o.width = 640;
  o.height = 960;
  o.backend = backend;
  std::string error;
  auto surface = engine::RenderSurface::create(o, error);
  // A surface on another backend is refused like a missing one, otherwise its time would be
  // reported under the wrong counter.
  if (!surface || surface->backend() != backend) {
    state.SkipWithError(("no such renderer here: " + error).c_str());
    return;
  }
  // Declared after surface, so the scene is released first, while its renderer still exists.
  BenchScene b = buildScene();
  auto& r = surface->renderer();
  std::uint8_t pixel[4];
  const SDL_Rect one{0, 0, 1, 1};
  auto frame = [&] {
    // A degree per frame changes 60 transforms each time, so their corners cannot simply be reused
    // from the frame before.
    for (auto* s : b.turning) s->setRotation(s->getRotation() + 1);
    r.beginFrame({0, 0, 0, 255});
    engine::renderScene(b.scene.get(), r);
    r.endFrame();
    // Reading one pixel waits for the GPU (or llvmpipe) to finish the frame.
    SDL_RenderReadPixels(r.sdl(), &one, SDL_PIXELFORMAT_RGBA32, pixel, 4);
    surface->present();
  };
  // Run once outside the loop so that these first-use costs stay out of the mean.
  frame();  // uploads and label rendering
  double total = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++n;
  }
  state.counters[counter] = n ? total / double(n) : 0;
  state.SetLabel(surface->rendererName());
}

// --- the floor: the frame's own vertices, submitted directly -------------------------------------

struct RawVertex {
  // SDL is given only the address of x and of u and reads the second float right behind it, so y
  // must follow x and v must follow u.
  float x, y;
  SDL_Color colour;
  float u, v;
};

// One geometry call's worth: every quad of one atlas page (or untextured) with one blend mode.
struct RawBatch {
  // The order of these members matters: add() fills them by position.
  SDL_Texture* texture = nullptr;
  engine::BlendMode blend = engine::BlendMode::Normal;
  std::vector<RawVertex> vertices;
  std::vector<int> indices;
};

// Records what a frame draws as the vertices the engine's renderer makes of it (the same corner,
// colour and atlas coordinate rules), grouped by page and blend mode.
class VertexRecorder final : public engine::Renderer {
 public:
  // Takes the engine's own SDL renderer to look up the same atlas pages, and the frame height to
  // turn y over. Clips are ignored, so it suits only scenes drawn without them.
  VertexRecorder(engine::SdlRenderer& sdl, float frameHeight) : sdl_(sdl), height_(frameHeight) {}
  void beginFrame(engine::Color4B) override {}
  void endFrame() override {}
  void pushClip(const engine::Rect&) override {}
  void popClip() override {}
  void drawQuad(const engine::QuadDraw& q, const engine::RenderState& s) override {
    const auto where = sdl_.placementFor(q.texture);
    // Corners go round from the origin: bottom left, bottom right, top right, top left, with y
    // pointing up. Texture rows run downwards, hence v starts at 1 for the bottom corners.
    const float xs[4] = {q.origin.x, q.origin.x + q.size.width, q.origin.x + q.size.width, q.origin.x};
    const float ys[4] = {q.origin.y, q.origin.y, q.origin.y + q.size.height, q.origin.y + q.size.height};
    const float us[4] = {0, 1, 1, 0}, vs[4] = {1, 1, 0, 0};
    RawVertex corners[4];
    for (int i = 0; i < 4; ++i) {
      const float u = q.flipX ? 1 - us[i] : us[i], v = q.flipY ? 1 - vs[i] : vs[i];
      corners[i] = vertexAt(s.world, xs[i], ys[i], {s.color.r, s.color.g, s.color.b, s.opacity});
      // Moves from the quad's part of the picture to the picture's place in its page, then divides
      // by the page size. With a picture at x = 128 in a page 1024 wide and a source 64 wide from
      // 0, u runs from 0.125 to 0.1875.
      corners[i].u = (float(where.x) + q.source.origin.x + u * q.source.size.width) / float(where.textureWidth);
      corners[i].v = (float(where.y) + q.source.origin.y + v * q.source.size.height) / float(where.textureHeight);
    }
    add(where.texture, q.blend, corners);
  }
  void drawRect(const engine::Rect& r, engine::Color4B c, const engine::RenderState& s) override {
    const float xs[4] = {r.minX(), r.maxX(), r.maxX(), r.minX()};
    const float ys[4] = {r.minY(), r.minY(), r.maxY(), r.maxY()};
    RawVertex corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = vertexAt(s.world, xs[i], ys[i], {c.r, c.g, c.b, c.a});
    add(nullptr, engine::BlendMode::Normal, corners);
  }
  std::vector<RawBatch> batches;

 private:
  RawVertex vertexAt(const engine::AffineTransform& world, float x, float y, SDL_Color colour) const {
    const engine::Vec2 p = world.apply({x, y});
    // Scene y points up and SDL's points down: at a frame height of 960, y = 60 becomes 900.
    return {p.x, height_ - p.y, colour, 0, 0};
  }
  void add(SDL_Texture* texture, engine::BlendMode blend, const RawVertex (&corners)[4]) {
    // Searches all batches, not just the last, so quads far apart in the scene still share a call.
    // Order is kept within a batch but not between batches, so overlaps may differ from the
    // engine's picture.
    auto it = std::find_if(batches.begin(), batches.end(),
                           [&](const RawBatch& b) { return b.texture == texture && b.blend == blend; });
    // Inserting may move the vector's storage, so the iterator is taken afresh from insert.
    if (it == batches.end()) it = batches.insert(batches.end(), RawBatch{texture, blend, {}, {}});
    // Read before the corners are appended, so it is the index of this quad's first one. The
    // second quad of a batch has base 4 and gets the triangles 4, 5, 6 and 4, 6, 7.
    const int base = int(it->vertices.size());
    it->vertices.insert(it->vertices.end(), corners, corners + 4);
    for (int i : {0, 1, 2, 0, 2, 3}) it->indices.push_back(base + i);
  }
  engine::SdlRenderer& sdl_;
  float height_;
};

SDL_BlendMode rawBlend(engine::BlendMode mode) {
  if (mode != engine::BlendMode::Additive) return SDL_BLENDMODE_BLEND;
  // Adds colour times its alpha to what is there and leaves the target's alpha alone. A channel of
  // 160 at opacity 180 adds about 113.
  return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
                                    SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
}

// The engine's frame and the raw submission of its vertices, alternating in one run; reports the
// mean of each and their ratio.
void BM_EngineOverRawBatch(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  engine::SurfaceOptions o;
  o.width = 640;
  o.height = 960;
  o.backend = engine::RenderBackend::Offscreen;
  std::string error;
  auto surface = engine::RenderSurface::create(o, error);
  if (!surface || surface->backend() != o.backend) {
    state.SkipWithError(("no such renderer here: " + error).c_str());
    return;
  }
  BenchScene b = buildScene();
  auto& r = surface->renderer();
  SDL_Renderer* sdl = r.sdl();
  std::uint8_t pixel[4];
  const SDL_Rect one{0, 0, 1, 1};
  // Both kinds of frame end here, so each pays for the same wait and present, and the engine's GPU
  // work is not left over for the raw frame's time.
  auto finish = [&] {
    SDL_RenderReadPixels(sdl, &one, SDL_PIXELFORMAT_RGBA32, pixel, 4);
    surface->present();
  };
  auto engineFrame = [&] {
    for (auto* s : b.turning) s->setRotation(s->getRotation() + 1);
    r.beginFrame({0, 0, 0, 255});
    engine::renderScene(b.scene.get(), r);
    r.endFrame();
    finish();
  };
  engineFrame();  // uploads and label rendering
  // The height must equal o.height. Recording once, after the warm-up, freezes the turning sprites
  // at that frame's angles; raw frames therefore include neither walking the scene nor computing
  // vertices.
  VertexRecorder recorder(r, 960);
  engine::renderScene(b.scene.get(), recorder);
  auto rawFrame = [&] {
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    for (const RawBatch& batch : recorder.batches) {
      // SDL takes the blend mode from the texture, or from the draw state when there is none. It
      // is set before each call because one page can appear in both a normal and an additive
      // batch.
      if (batch.texture) {
        SDL_SetTextureBlendMode(batch.texture, rawBlend(batch.blend));
      } else {
        SDL_SetRenderDrawBlendMode(sdl, rawBlend(batch.blend));
      }
      // add() creates a batch only to put a quad in it, so front() exists.
      const RawVertex& v0 = batch.vertices.front();
      SDL_RenderGeometryRaw(sdl, batch.texture, &v0.x, int(sizeof(RawVertex)), &v0.colour, int(sizeof(RawVertex)), &v0.u,
                            int(sizeof(RawVertex)), int(batch.vertices.size()), batch.indices.data(),
                            int(batch.indices.size()), int(sizeof(int)));
    }
    finish();
  };
  // The floor is the same frame only when the recorder saw every sprite and label of it.
  std::size_t quads = 0;
  // Every quad has four vertices. Untextured quads count too, so the check asks for at least 310,
  // not exactly that.
  for (const RawBatch& batch : recorder.batches) quads += batch.vertices.size() / 4;
  if (!velmora::bench::require(state, quads >= kSprites + kLabels,
                               "the recorded frame holds its " + std::to_string(kSprites) + " sprites and " +
                                   std::to_string(kLabels) + " labels (" + std::to_string(quads) + " quads)"))
    return;
  rawFrame();
  double engineMs = 0, rawMs = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    engineFrame();
    auto t1 = std::chrono::steady_clock::now();
    rawFrame();
    auto t2 = std::chrono::steady_clock::now();
    // t1 ends one frame and starts the other, and alternating them spreads slow spells of the
    // machine over both sums.
    engineMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    rawMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    ++n;
  }
  if (n == 0 || rawMs <= 0) return;
  // Above 1 the engine is slower than its floor: 3 ms against 2 ms gives 1.5.
  state.counters["BENCH:render_vs_raw_batch:ratio"] = engineMs / rawMs;
  state.counters["BENCH:render_raw_batch_300_sprites:ms"] = rawMs / double(n);
  state.counters["BENCH:render_raw_batch_calls:calls"] = double(recorder.batches.size());
}

void BM_FrameDefault(benchmark::State& state) {
  frames(state, engine::RenderBackend::Offscreen, "BENCH:render_frame_300_sprites:ms");
}
void BM_FrameSoftware(benchmark::State& state) {
  frames(state, engine::RenderBackend::Software, "BENCH:render_frame_300_sprites_software:ms");
}

BENCHMARK(BM_FrameDefault)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameSoftware)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// An iteration here draws two frames, so the library's own time is their sum; the counters hold
// the separate figures.
BENCHMARK(BM_EngineOverRawBatch)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

VELMORA_BENCH_MAIN()
