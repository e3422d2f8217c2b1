// The large plain pictures (the 640 x 1386 backgrounds but the title's, and the seven wipe
// frames) are stored in pieces (tools/artgen/compact.h) and must draw as drawn whole: each on its
// own, centred as the screens place their backgrounds, and the field with its closing wipe frame
// by frame, are drawn once as the game draws them and once with every picture in pieces swapped
// for its full-size form (written by the generator beside the content), at the four screen
// shapes, on the default renderer (OpenGL, offscreen) and on SDL's software renderer (which puts
// such pictures together whole, drawsPicturesWhole). No pixel may differ by more than kTolerance
// in any channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/capture.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "field_fixture.h"
#include "sdl/sdl_renderer.h"
#include "support/keep_gl_driver_loaded.h"

namespace {

// The frames here are drawn on offscreen GL surfaces too.
[[maybe_unused]] const auto* const kKeepGl =
    ::testing::AddGlobalTestEnvironment(new velmora::testing::KeepGlDriverLoaded);

namespace fs = std::filesystem;

// Both forms are filtered from the same pixels; what may differ is the rounding of a piece's edge.
constexpr int kTolerance = 2;

const fs::path kReference = VELMORA_CONTENT_OUT "-reference";

const char* const kPictures[] = {
    "csb2/main/bg.png",          "csb2/main/tap_bg.png",   "csb2/room/room_bg.png",  "csb2/overlay/ad_bg.png",
    "csb2/overlay/video_bg.png", "csb2/common/wipe01.png", "csb2/common/wipe02.png", "csb2/common/wipe03.png",
    "csb2/common/wipe04.png",    "csb2/common/wipe05.png", "csb2/common/wipe06.png", "csb2/common/wipe07.png",
};

struct Frame {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
};

Frame draw(engine::Node* root, engine::Size shape, engine::RenderBackend backend) {
  engine::SurfaceOptions o;
  o.width = int(shape.width);
  o.height = int(shape.height);
  o.scale = shape.width / 640.0f;
  o.backend = backend;
  o.allowSoftwareFallback = false;
  std::string error;
  auto surface = engine::RenderSurface::create(o, error);
  EXPECT_TRUE(surface) << error;
  Frame f;
  if (!surface) return f;
  auto& r = surface->renderer();
  r.beginFrame({20, 40, 60, 255});
  engine::renderScene(root, r);
  r.endFrame();
  EXPECT_TRUE(r.readPixels(f.w, f.h, f.rgba));
  return f;
}

// The pixels that differ by more than kTolerance, and the largest difference.
struct Difference {
  std::size_t pixels = 0;
  int largest = 0;
  int firstX = -1, firstY = -1;
};

Difference compare(const Frame& a, const Frame& b) {
  Difference d;
  EXPECT_EQ(a.rgba.size(), b.rgba.size());
  if (a.rgba.size() != b.rgba.size()) return d;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
    d.largest = std::max(d.largest, worst);
    if (worst > kTolerance && d.pixels++ == 0) {
      d.firstX = int(i / 4 % std::size_t(a.w));
      d.firstY = int(i / 4 / std::size_t(a.w));
    }
  }
  return d;
}

// The full-size form of each picture stored in pieces, read from the reference folder.
class FullSizeForms {
 public:
  engine::Texture* of(const engine::Texture* compact) {
    auto found = forms_.find(compact->getKey());
    if (found == forms_.end()) {
      const fs::path file = kReference / compact->getKey();
      engine::Texture* t = engine::Texture::createFromFile(compact->getKey(), file.string());
      EXPECT_NE(t, nullptr) << file;
      found = forms_.emplace(compact->getKey(), engine::RefPtr<engine::Texture>(t)).first;
    }
    return found->second.get();
  }

  // Gives every sprite under root showing a picture in pieces its full-size form for the life of
  // the swap, and puts the pictures back after.
  class Swap {
   public:
    Swap(FullSizeForms& forms, engine::Node* root) { visit(forms, root); }
    ~Swap() {
      for (auto& [sprite, compact] : swapped_) sprite->setTexture(compact.get());
    }
    std::size_t count() const { return swapped_.size(); }

   private:
    void visit(FullSizeForms& forms, engine::Node* node) {
      if (auto* sprite = dynamic_cast<engine::Sprite*>(node)) {
        engine::Texture* t = sprite->getTexture();
        if (t && t->isStoredInPieces() && !sprite->getSpriteFrame()) {
          if (engine::Texture* full = forms.of(t)) {
            swapped_.emplace_back(sprite, t);
            sprite->setTexture(full);
          }
        }
      }
      for (const auto& child : node->getChildren()) visit(forms, child.get());
    }
    std::vector<std::pair<engine::RefPtr<engine::Sprite>, engine::RefPtr<engine::Texture>>> swapped_;
  };

 private:
  std::map<std::string, engine::RefPtr<engine::Texture>> forms_;
};

struct Case {
  engine::Size shape;
  engine::RenderBackend backend;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  for (engine::RenderBackend b : {engine::RenderBackend::Software, engine::RenderBackend::Offscreen})
    for (const engine::Size& s : velmora::testing::kScreenShapes) out.push_back({s, b});
  return out;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.backend == engine::RenderBackend::Software ? "Software" : "Default") + "_" +
         std::to_string(int(info.param.shape.width)) + "x" + std::to_string(int(info.param.shape.height));
}

class CompactPicturesDrawn : public FieldTest, public ::testing::WithParamInterface<Case> {
 protected:
  CompactPicturesDrawn() : FieldTest(GetParam().shape) {}

  void SetUp() override {
    FieldTest::SetUp();
    if (GetParam().backend == engine::RenderBackend::Offscreen) {
      engine::SurfaceOptions o;
      o.backend = engine::RenderBackend::Offscreen;
      std::string error;
      if (!engine::RenderSurface::create(o, error)) GTEST_SKIP() << "no OpenGL offscreen here: " << error;
    }
  }

  // The full-size forms were made from files into the autorelease pool; drop them with it.
  void TearDown() override {
    FieldTest::TearDown();
    forms = FullSizeForms();
    engine::AutoreleasePool::current().drain();
  }

  // Draws the running scene as it is and with its pictures in full, and compares the frames.
  void expectTheSameFrame(const std::string& what) {
    const Frame asStored = draw(h.scene(), GetParam().shape, GetParam().backend);
    Frame inFull;
    {
      FullSizeForms::Swap swap(forms, h.scene());
      swappedSprites += swap.count();
      inFull = draw(h.scene(), GetParam().shape, GetParam().backend);
    }
    const Difference d = compare(asStored, inFull);
    EXPECT_EQ(d.pixels, 0u) << what << ": " << d.pixels << " pixels differ by more than " << kTolerance
                            << " (the largest by " << d.largest << ", the first at " << d.firstX << ","
                            << d.firstY << ")";
  }

  FullSizeForms forms;
  std::size_t swappedSprites = 0;
};

// Every picture stored in pieces, alone on the screen, centred as the screens centre their
// backgrounds: the frame drawn from its pieces is the frame drawn from its full-size form.
TEST_P(CompactPicturesDrawn, EachPictureLooksAsDrawnInFull) {
  engine::Scene* scene = engine::Scene::create();
  h.runScene(scene);
  for (const char* path : kPictures) {
    SCOPED_TRACE(path);
    engine::Sprite* sprite = engine::Sprite::create(path);
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(sprite->getTexture()->isStoredInPieces());
    EXPECT_EQ(sprite->getContentSize(), engine::Size(640, 1386));
    sprite->setPosition(visible().width / 2, visible().height / 2);
    scene->addChild(sprite);
    expectTheSameFrame(path);
    sprite->removeFromParent();
  }
  EXPECT_EQ(swappedSprites, std::size(kPictures));
}

// The field and its closing wipe, frame by frame from the button's press until the last wipe
// picture covers the screen: every frame looks as it does with the pictures drawn in full.
TEST_P(CompactPicturesDrawn, TheFieldAndItsClosingWipeLookAsDrawnInFull) {
  MainLayer* layer = enterField();
  ASSERT_NE(layer, nullptr);
  h.advance(0.5);
  expectTheSameFrame("the field");
  ASSERT_EQ(swappedSprites, 1u);  // the meadow

  engine::RefPtr<engine::Scene> target(engine::Scene::create());
  layer->runClosingWipe([&target] { return target.get(); }, "test scene");
  std::set<std::string> wipesSeen;
  for (int frame = 0; frame < 14 && h.scene() != target.get(); ++frame) {
    for (const auto& child : layer->getChildren())
      if (auto* sprite = dynamic_cast<engine::Sprite*>(child.get()))
        if (sprite->getTexture() && sprite->getTexture()->getKey().find("/common/wipe") != std::string::npos)
          wipesSeen.insert(sprite->getTexture()->getKey());
    expectTheSameFrame("wipe frame " + std::to_string(frame));
    h.tick();
  }
  EXPECT_EQ(wipesSeen.size(), 7u) << "every wipe picture was drawn";
}

INSTANTIATE_TEST_SUITE_P(Shapes, CompactPicturesDrawn, ::testing::ValuesIn(cases()), caseName);

}  // namespace
