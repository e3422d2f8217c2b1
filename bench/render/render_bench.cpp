// Frame time of a full 640 x 960 scene: 300 sprites (60 rotated and skewed, 20 additive) and 10
// labels, drawn headless on the default renderer (offscreen OpenGL) and on the software renderer.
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

engine::Texture* discTexture(int i) {
  const int n = 64;
  std::vector<std::uint8_t> rgba(std::size_t(n) * n * 4);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float dx = x - n / 2.0f + 0.5f, dy = y - n / 2.0f + 0.5f;
      std::uint8_t* p = &rgba[(std::size_t(y) * n + x) * 4];
      p[0] = std::uint8_t(80 + 40 * i), p[1] = std::uint8_t(200 - 20 * i), p[2] = 160;
      p[3] = std::uint8_t(std::clamp(n / 2.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f) * 255);
    }
  }
  return engine::Texture::createFromPixels("bench-disc-" + std::to_string(i), n, n, std::move(rgba));
}

struct BenchScene {
  engine::RefPtr<engine::Scene> scene;
  std::vector<engine::Sprite*> turning;
};

BenchScene buildScene() {
  BenchScene b;
  b.scene = engine::Scene::create();
  b.scene->addChild(engine::ColorLayer::create({30, 40, 60, 255}, 640, 960));
  std::vector<engine::Texture*> textures;
  for (int i = 0; i < 4; ++i) textures.push_back(discTexture(i));
  for (int i = 0; i < 300; ++i) {
    auto* s = engine::Sprite::createWithTexture(textures[std::size_t(i % 4)]);
    s->setPosition(float(20 + (i * 37) % 600), float(20 + (i * 53) % 920));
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
  for (int i = 0; i < 10; ++i) {
    auto* label = engine::Label::createWithTTF("Coins " + std::to_string(1000 * i), font, 32);
    label->setPosition(320, float(60 + i * 90));
    label->enableOutline({0, 0, 0, 255}, 2);
    b.scene->addChild(label);
  }
  return b;
}

void frames(benchmark::State& state, engine::RenderBackend backend, const char* counter) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  engine::SurfaceOptions o;
  o.width = 640;
  o.height = 960;
  o.backend = backend;
  std::string error;
  auto surface = engine::RenderSurface::create(o, error);
  if (!surface || surface->backend() != backend) {
    state.SkipWithError(("no such renderer here: " + error).c_str());
    return;
  }
  BenchScene b = buildScene();
  auto& r = surface->renderer();
  std::uint8_t pixel[4];
  const SDL_Rect one{0, 0, 1, 1};
  auto frame = [&] {
    for (auto* s : b.turning) s->setRotation(s->getRotation() + 1);
    r.beginFrame({0, 0, 0, 255});
    engine::renderScene(b.scene.get(), r);
    r.endFrame();
    // Reading one pixel waits for the GPU (or llvmpipe) to finish the frame.
    SDL_RenderReadPixels(r.sdl(), &one, SDL_PIXELFORMAT_RGBA32, pixel, 4);
    surface->present();
  };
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

void BM_FrameDefault(benchmark::State& state) {
  frames(state, engine::RenderBackend::Offscreen, "BENCH:render_frame_300_sprites:ms");
}
void BM_FrameSoftware(benchmark::State& state) {
  frames(state, engine::RenderBackend::Software, "BENCH:render_frame_300_sprites_software:ms");
}

BENCHMARK(BM_FrameDefault)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameSoftware)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

VELMORA_BENCH_MAIN()
