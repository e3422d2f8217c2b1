// Pictures live as long as something shows them: a screen's pictures are released once no node has
// held them for the grace (or at once under a memory warning), their uploads are dropped, and the
// screen opened again decodes them afresh and draws the same frame. Uploaded file pictures keep no
// pixels; a new renderer (a lost surface) decodes them again. On SDL's software renderer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/atlas.h"
#include "engine/capture.h"
#include "engine/director.h"
#include "engine/memory_warning.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "sdl/sdl_renderer.h"
#include "support/content_folder.h"

namespace {

using engine::Director;
using engine::TextureCache;

constexpr int kWidth = 160, kHeight = 240;
constexpr float kFrame = 1.0f / 60;
const char* const kLarge = "back.png";  // larger than an atlas page takes: a texture of its own
const char* const kSheet = "sheet.png";

// A picture whose every pixel differs from its neighbours, so a wrong decode or placement shows.
void writePattern(const velmora::testing::ContentFolder& content, const std::string& name, int w, int h,
                  int seed) {
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
      p[0] = std::uint8_t(x * 7 + seed);
      p[1] = std::uint8_t(y * 5 + seed * 3);
      p[2] = std::uint8_t((x ^ y) * 3);
      p[3] = std::uint8_t(128 + (x + y) % 128);
    }
  ASSERT_TRUE(engine::writePng((content.dir() / name).string(), w, h, rgba));
}

void tickFor(double seconds) {
  for (double t = 0; t < seconds; t += kFrame) Director::instance().tick(kFrame);
}

class PictureLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writePattern(content_, kLarge, 600, 300, 1);
    writePattern(content_, kSheet, 64, 32, 2);
    content_.write("sheet.plist", R"(<plist version="1.0"><dict>
      <key>texture</key><string>sheet.png</string>
      <key>frames</key><dict>
        <key>a.png</key><dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer>
          <key>w</key><integer>32</integer><key>h</key><integer>32</integer></dict>
        <key>b.png</key><dict><key>x</key><integer>32</integer><key>y</key><integer>0</integer>
          <key>w</key><integer>32</integer><key>h</key><integer>32</integer></dict>
      </dict></dict></plist>)");
    openSurface();
    Director::instance().reset();
    ASSERT_TRUE(engine::loadAtlas("sheet.plist"));
  }
  void TearDown() override {
    Director::instance().reset();
    surface_.reset();
  }

  void openSurface() {
    engine::SurfaceOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.backend = engine::RenderBackend::Software;
    std::string error;
    surface_ = engine::RenderSurface::create(o, error);
    ASSERT_TRUE(surface_) << error;
  }

  // The screen: the large picture scaled down behind two frames of the sheet.
  static engine::Scene* screen() {
    engine::Scene* scene = engine::Scene::create();
    engine::Sprite* back = engine::Sprite::create(kLarge);
    back->setScale(0.25f);
    back->setPosition(80, 120);
    scene->addChild(back);
    for (const char* frame : {"a.png", "b.png"}) {
      engine::Sprite* s = engine::Sprite::create(frame);
      s->setPosition(frame[0] == 'a' ? 40 : 120, 60);
      s->setScale(1.5f);
      scene->addChild(s);
    }
    return scene;
  }

  void show(engine::Scene* scene) {
    Director::instance().replaceScene(scene);
    tick(kFrame);
  }
  static void tick(double seconds) { tickFor(seconds); }

  // Draws the running scene and reads the frame.
  std::vector<std::uint8_t> frame() {
    auto& r = surface_->renderer();
    Director::instance().render(r);
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE(r.readPixels(w, h, rgba));
    surface_->present();
    return rgba;
  }

  static const engine::Texture* sheet() {
    return engine::SpriteFrameCache::instance().getSpriteFrameByName("a.png")->getTexture();
  }

  velmora::testing::ContentFolder content_;
  std::unique_ptr<engine::RenderSurface> surface_;
};

struct Release {
  const char* label;
  std::function<void()> leave;  // after the screen was replaced by an empty one
};
void PrintTo(const Release& r, std::ostream* os) { *os << r.label; }

class ReleasedScreenTest : public PictureLifetimeTest, public ::testing::WithParamInterface<Release> {};

TEST_P(ReleasedScreenTest, ReleasesThePicturesAndDrawsTheSameFrameWhenOpenedAgain) {
  show(screen());
  const std::vector<std::uint8_t> first = frame();
  ASSERT_EQ(surface_->renderer().uploadedTextureCount(), 2u);

  show(engine::Scene::create());
  GetParam().leave();
  frame();  // the renderer drops the released uploads at the end of a frame
  EXPECT_EQ(TextureCache::instance().getTextureForKey(kLarge), nullptr) << "only the cache held it";
  EXPECT_TRUE(sheet()->isReleased()) << "its frames stay named, its pixels and upload go";
  EXPECT_FALSE(sheet()->holdsPixels());
  EXPECT_EQ(surface_->renderer().uploadedTextureCount(), 0u);

  show(screen());
  EXPECT_EQ(frame(), first);
  EXPECT_FALSE(sheet()->isReleased());
  EXPECT_EQ(surface_->renderer().uploadedTextureCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Leaving, ReleasedScreenTest,
    ::testing::Values(Release{"AfterTheGrace", [] { tickFor(Director::kPictureGrace + 2); }},
                      Release{"UnderAMemoryWarning", [] { engine::receiveMemoryWarning(); }}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(PictureLifetimeTest, AScreenOpenedAgainWithinTheGraceDecodesNothing) {
  show(screen());
  frame();
  const engine::Texture* large = TextureCache::instance().getTextureForKey(kLarge);
  show(engine::Scene::create());
  tick(Director::kPictureGrace - 2);
  frame();
  show(screen());
  EXPECT_EQ(TextureCache::instance().getTextureForKey(kLarge), large);
  EXPECT_FALSE(sheet()->isReleased());
  EXPECT_EQ(surface_->renderer().uploadedTextureCount(), 2u);
}

TEST_F(PictureLifetimeTest, AMemoryWarningKeepsThePicturesOnScreen) {
  show(screen());
  const std::vector<std::uint8_t> first = frame();
  engine::receiveMemoryWarning();
  EXPECT_NE(TextureCache::instance().getTextureForKey(kLarge), nullptr);
  EXPECT_FALSE(sheet()->isReleased());
  EXPECT_EQ(frame(), first);
  EXPECT_EQ(surface_->renderer().uploadedTextureCount(), 2u);
}

TEST_F(PictureLifetimeTest, UploadedFilePicturesKeepNoPixelsAndANewSurfaceDecodesThemAgain) {
  show(screen());
  const std::vector<std::uint8_t> first = frame();
  EXPECT_FALSE(TextureCache::instance().getTextureForKey(kLarge)->holdsPixels());
  EXPECT_FALSE(sheet()->holdsPixels());

  surface_.reset();  // the surface is lost: every upload with it
  openSurface();
  EXPECT_EQ(frame(), first);
}

TEST_F(PictureLifetimeTest, ALostDeviceDecodesThePicturesAgainAndDrawsTheSameFrame) {
  show(screen());
  const std::vector<std::uint8_t> first = frame();
  surface_->renderer().forgetUploads();
  EXPECT_EQ(surface_->renderer().uploadedTextureCount(), 0u);
  EXPECT_EQ(frame(), first);
}

// The platform's overlays draw their pictures straight with the renderer, every frame, with no
// node: such a picture stays while it is drawn, and a memory warning still releases it.
TEST_F(PictureLifetimeTest, APictureDrawnEveryFrameWithoutANodeStaysUntilAMemoryWarning) {
  show(engine::Scene::create());
  engine::SpriteFrameCache::instance().removeAll();  // the overlay's picture is the only one
  TextureCache::instance().removeAll();
  const std::uint64_t releases = TextureCache::instance().releaseCount();
  auto drawOverlay = [&] {
    auto& r = surface_->renderer();
    r.beginFrame({0, 0, 0, 255});
    engine::QuadDraw quad;
    quad.texture = TextureCache::instance().addImage(kLarge);
    quad.source = engine::Rect(0, 0, 600, 300);
    quad.size = engine::Size(150, 75);
    r.drawQuad(quad, engine::RenderState{});
    r.endFrame();
  };
  for (double t = 0; t < Director::kPictureGrace + 3; t += kFrame) {
    drawOverlay();
    Director::instance().tick(kFrame);
  }
  EXPECT_EQ(TextureCache::instance().releaseCount(), releases) << "kept, not released and decoded again";
  engine::receiveMemoryWarning();
  EXPECT_EQ(TextureCache::instance().getTextureForKey(kLarge), nullptr);
}

TEST_F(PictureLifetimeTest, PicturesMadeFromPixelsKeepThemAfterTheUpload) {
  engine::Scene* scene = engine::Scene::create();
  engine::Texture* made =
      engine::Texture::createFromPixels("made", 8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 90));
  scene->addChild(engine::Sprite::createWithTexture(made));
  show(scene);
  frame();
  EXPECT_TRUE(made->holdsPixels()) << "nothing could decode them again";
}

}  // namespace
