// The SDL backend draws test scenes that are checked on chosen pixels, on the software renderer
// (always) and on the offscreen OpenGL renderer (when this machine can start it).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "sdl/sdl_renderer.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "support/keep_gl_driver_loaded.h"

namespace engine {
// A case names its backend, not the enum's bytes.
void PrintTo(RenderBackend backend, std::ostream* out) {
  *out << (backend == RenderBackend::Software ? "Software" : "OffscreenGL");
}
}  // namespace engine

namespace {

using engine::Color3B;
using engine::Color4B;
using engine::RefPtr;

// A texture of one colour, or with a left and a right half of different colours.
engine::Texture* solidTexture(int w, int h, Color4B left, Color4B right) {
  // Pixels are stored row by row, four bytes each, top row first. The cast comes before the
  // multiplication so the size is computed in std::size_t, not int.
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The halves meet at w / 2: in a 40-wide picture columns 0 to 19 take `left` and 20 to 39
      // take `right`. With an odd width the extra column goes to `right`.
      const Color4B c = x < w / 2 ? left : right;
      std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  // The counter outlives the call, so each picture made here gets a key of its own: "test-0", then
  // "test-1" and so on.
  static int counter = 0;
  return engine::Texture::createFromPixels("test-" + std::to_string(counter++), w, h, std::move(rgba));
}
engine::Texture* solidTexture(int w, int h, Color4B c) { return solidTexture(w, h, c, c); }

// A texture whose top half and bottom half differ.
engine::Texture* topBottomTexture(int w, int h, Color4B top, Color4B bottom) {
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Color4B c = y < h / 2 ? top : bottom;
      std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  // The key is fixed, unlike the counted ones above, and the large-picture test reads it to tell
  // which of its two textures it is checking.
  return engine::Texture::createFromPixels("tb", w, h, std::move(rgba));
}

// A node that clips its subtree to a rectangle of its own space.
class ClipNode : public engine::Node {
 public:
  explicit ClipNode(engine::Rect r) : rect_(r) {}
  bool getClipRect(engine::Rect& out) const override {
    out = rect_;
    return true;
  }

 private:
  engine::Rect rect_;
};

// Registered while statics are initialised, so it is in place before the tests run. GoogleTest
// takes ownership of the environment; the variable exists just to run this initialiser.
[[maybe_unused]] const auto* const kKeepGl =
    ::testing::AddGlobalTestEnvironment(new velmora::testing::KeepGlDriverLoaded);

// Each channel is either 0 or 255, so a pixel of the wrong colour misses by 255 in some channel,
// far beyond the tolerances used below.
constexpr Color4B kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255},
    kBlack{0, 0, 0, 255}, kGreen{0, 255, 0, 255};

// Runs each test once per backend. SetUp opens a surface, draw() renders a tree and leaves the
// frame in pixels_, and at() and expectNear() read that copy, so a frame has to be read back
// before any pixel is checked.
class SdlRendererTest : public ::testing::TestWithParam<engine::RenderBackend> {
 protected:
  void SetUp() override {
    // SDL picks its video driver when video starts, so the hint is set before the surface is
    // created.
    if (GetParam() == engine::RenderBackend::Offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // At scale 1 a design point is one pixel. Design y counts up from the bottom and frame rows
    // count down from the top, so design y 10 is near row 90.
    open(100, 100, 1);
  }
  void TearDown() override {
    // The surface goes first, then the pool lets go of the nodes and textures the test left in it.
    surface_.reset();
    engine::AutoreleasePool::current().drain();
  }

  void open(int w, int h, float scale) {
    // The old surface is destroyed before the next one is created, so a test that reopens at
    // another size never has two at once.
    surface_.reset();
    engine::SurfaceOptions o;
    o.width = w;
    o.height = h;
    o.scale = scale;
    o.backend = GetParam();
    // With a fallback an OpenGL case could pass while drawing in software. Without it creation
    // fails and the case is reported as skipped.
    o.allowSoftwareFallback = false;
    std::string error;
    surface_ = engine::RenderSurface::create(o, error);
    // A machine without OpenGL is no failure, but a missing software renderer is. A skip raised in
    // SetUp also keeps the test body from running.
    if (!surface_ && GetParam() == engine::RenderBackend::Offscreen)
      GTEST_SKIP() << "no offscreen OpenGL renderer here: " << error;
    ASSERT_TRUE(surface_) << error;
  }

  // Draws the tree and reads the frame back.
  void draw(engine::Node* root, Color4B clear = kBlack) {
    auto& r = surface_->renderer();
    r.beginFrame(clear);
    engine::renderScene(root, r);
    r.endFrame();
    // Read before present(): once a frame is presented, SDL no longer guarantees what the back
    // buffer holds.
    ASSERT_TRUE(r.readPixels(w_, h_, pixels_));
    surface_->present();
  }

  // The pixel at x, y (frame pixels, origin top left).
  Color4B at(int x, int y) const {
    // x and y must lie inside the last frame read, as nothing checks them here. In a frame 100
    // wide, pixel (50, 90) starts at byte (90 * 100 + 50) * 4 = 36200.
    const std::uint8_t* p = &pixels_[(std::size_t(y) * w_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

  // Compares red, green and blue separately and ignores alpha. The tolerance leaves room for
  // rounding differences between the backends; a miss is recorded and the test goes on.
  void expectNear(int x, int y, Color4B want, int tolerance = 4) const {
    const Color4B got = at(x, y);
    EXPECT_LE(std::abs(got.r - want.r), tolerance) << "at " << x << "," << y << " r=" << int(got.r);
    EXPECT_LE(std::abs(got.g - want.g), tolerance) << "at " << x << "," << y << " g=" << int(got.g);
    EXPECT_LE(std::abs(got.b - want.b), tolerance) << "at " << x << "," << y << " b=" << int(got.b);
  }

  // The position is where the sprite's centre lands: a 40 x 40 picture at (50, 50) covers 30 to 70
  // on both axes.
  engine::Sprite* addSprite(engine::Node* parent, engine::Texture* t, engine::Vec2 pos) {
    auto* s = engine::Sprite::createWithTexture(t);
    s->setPosition(pos);
    parent->addChild(s);
    return s;
  }

  std::unique_ptr<engine::RenderSurface> surface_;
  int w_ = 0, h_ = 0;
  std::vector<std::uint8_t> pixels_;
};

TEST_P(SdlRendererTest, ColorLayerFillsFromTheBottomWithYUp) {
  RefPtr<engine::Node> root = engine::Node::create();
  root->addChild(engine::ColorLayer::create(kRed, 100, 30));
  draw(root.get());
  expectNear(50, 90, kRed);    // design y 10: near the bottom of the frame
  expectNear(50, 50, kBlack);  // design y 50: above the layer
  expectNear(50, 5, kBlack);
}

TEST_P(SdlRendererTest, DesignPointsScaleToFramePixels) {
  // 200 pixels at scale 2 make a design space of 100 x 100 points, so the 50-point layer should
  // cover columns 0 to 99 and rows 100 to 199.
  open(200, 200, 2);
  RefPtr<engine::Node> root = engine::Node::create();
  root->addChild(engine::ColorLayer::create(kGreen, 50, 50));
  draw(root.get());
  expectNear(90, 110, kGreen);  // inside the bottom-left 100 x 100 pixels
  expectNear(110, 110, kBlack);
  expectNear(90, 90, kBlack);
}

TEST_P(SdlRendererTest, MirroringSwapsTheHalves) {
  struct Case {
    bool flipX, flipY;
    Color4B leftPixel, rightPixel;
  };
  // The picture varies from left to right alone, so flipY must change nothing here; a mix-up of
  // the two axes shows in the cases where one flag is set.
  for (const Case& c : {Case{false, false, kRed, kBlue}, Case{true, false, kBlue, kRed},
                        Case{false, true, kRed, kBlue}, Case{true, true, kBlue, kRed}}) {
    SCOPED_TRACE(::testing::Message() << "flipX=" << c.flipX << " flipY=" << c.flipY);
    RefPtr<engine::Node> root = engine::Node::create();
    auto* s = addSprite(root.get(), solidTexture(40, 40, kRed, kBlue), {50, 50});
    s->setFlippedX(c.flipX);
    s->setFlippedY(c.flipY);
    draw(root.get());
    expectNear(40, 50, c.leftPixel);
    expectNear(60, 50, c.rightPixel);
  }
}

TEST_P(SdlRendererTest, VerticalMirroringSwapsTopAndBottom) {
  RefPtr<engine::Node> root = engine::Node::create();
  // Both sprites cover rows 30 to 70 and their halves meet at row 50, so the samples at rows 40
  // and 60 stay clear of the filtered seam.
  auto* plain = addSprite(root.get(), topBottomTexture(20, 40, kRed, kBlue), {25, 50});
  auto* flipped = addSprite(root.get(), topBottomTexture(20, 40, kRed, kBlue), {75, 50});
  flipped->setFlippedY(true);
  (void)plain;
  draw(root.get());
  expectNear(25, 40, kRed);  // the image's top row is at the top of the frame
  expectNear(25, 60, kBlue);
  expectNear(75, 40, kBlue);
  expectNear(75, 60, kRed);
}

TEST_P(SdlRendererTest, RotationTurnsClockwise) {
  RefPtr<engine::Node> root = engine::Node::create();
  // A bar 60 wide and 10 high, left half red: turned 90 degrees clockwise its red half points up.
  auto* s = addSprite(root.get(), solidTexture(60, 10, kRed, kBlue), {50, 50});
  // The bar covered x 20 to 80 and now covers x 45 to 55, rows 20 to 80. A turn the other way
  // would swap the two colours, and (75, 50), inside the unturned bar, must now be black.
  s->setRotation(90);
  draw(root.get());
  expectNear(50, 30, kRed);
  expectNear(50, 70, kBlue);
  expectNear(75, 50, kBlack);
}

TEST_P(SdlRendererTest, RotatedAndSkewedSpriteFollowsTheNodeTransform) {
  RefPtr<engine::Node> root = engine::Node::create();
  auto* parent = engine::Node::create();
  parent->setPosition(10, 5);
  parent->setScale(1.2f);
  root->addChild(parent);
  auto* s = addSprite(parent, solidTexture(30, 30, kWhite), {35, 35});
  s->setSkewX(30);
  s->setRotation(20);
  draw(root.get());
  // Counted so that the test can't pass without comparing anything, for instance if no sample fell
  // inside the square.
  int inside = 0, outside = 0;
  // Every pixel centre well inside or well outside the transformed square must agree.
  for (int y = 0; y < 100; y += 3) {
    for (int x = 0; x < 100; x += 3) {
      // Takes the pixel's centre and turns the row into design y: row 0 becomes 99.5.
      const engine::Vec2 design(x + 0.5f, 100 - (y + 0.5f));
      const engine::Vec2 n = s->convertToNodeSpace(design);
      // In the sprite's own space the square runs from 0 to 30. Samples within 2 units of an edge,
      // such as (29, 15), count as neither inside nor outside, because edge pixels may be blended.
      const bool in = n.x > 2 && n.x < 28 && n.y > 2 && n.y < 28;
      const bool out = n.x < -2 || n.x > 32 || n.y < -2 || n.y > 32;
      if (in) {
        ++inside;
        expectNear(x, y, kWhite, 8);
      } else if (out) {
        ++outside;
        expectNear(x, y, kBlack, 8);
      }
    }
  }
  EXPECT_GT(inside, 20);
  EXPECT_GT(outside, 20);
}

TEST_P(SdlRendererTest, AtlasFrameStoredRotatedIsTurnedBack) {
  RefPtr<engine::Node> root = engine::Node::create();
  // Stored clockwise: the picture's left half is the stored top half.
  auto* frame = engine::SpriteFrame::create(topBottomTexture(20, 40, kRed, kBlue),
                                            engine::Rect(0, 0, 20, 40), true, {0, 0}, engine::Size(40, 20));
  auto* s = engine::Sprite::createWithSpriteFrame(frame);
  s->setPosition(50, 50);
  root->addChild(s);
  draw(root.get());
  expectNear(40, 50, kRed);
  expectNear(60, 50, kBlue);
  // Turned back, the picture is 40 x 20 and covers rows 40 to 60. Drawn as stored, 20 x 40, it
  // would reach rows 30 to 70 and colour this pixel.
  expectNear(50, 35, kBlack);
}

TEST_P(SdlRendererTest, BlendModesMixWithWhatIsBelow) {
  struct Case {
    engine::BlendMode mode;
    std::uint8_t opacity;
    Color4B want;
  };
  // Blue is drawn over red 200. Normal at opacity 128 keeps about half of the red, 200 * (1 -
  // 128/255) = 100, and adds 255 * 128/255 = 128 of blue. Additive leaves the red at 200 and
  // scales just the blue it adds.
  const Case cases[] = {
      {engine::BlendMode::Normal, 255, {0, 0, 255, 255}},
      {engine::BlendMode::Normal, 128, {100, 0, 128, 255}},
      {engine::BlendMode::Additive, 255, {200, 0, 255, 255}},
      {engine::BlendMode::Additive, 128, {200, 0, 128, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "additive=" << (c.mode == engine::BlendMode::Additive)
                                      << " opacity=" << int(c.opacity));
    RefPtr<engine::Node> root = engine::Node::create();
    root->addChild(engine::ColorLayer::create({200, 0, 0, 255}, 100, 100));
    auto* flash = addSprite(root.get(), solidTexture(40, 40, kBlue), {50, 50});
    flash->setBlendMode(c.mode);
    flash->setOpacity(c.opacity);
    draw(root.get());
    expectNear(50, 50, c.want, 5);
    // Outside the sprite the layer must keep its colour whatever the blend mode.
    expectNear(5, 5, {200, 0, 0, 255});
  }
}

TEST_P(SdlRendererTest, ClipRectanglesIntersectWhenNested) {
  RefPtr<engine::Node> root = engine::Node::create();
  auto* outer = new ClipNode(engine::Rect(10, 10, 60, 60));
  // Made with new, so its first reference is handed to the pool; once that is drained the parent
  // is what keeps the node.
  outer->autorelease();
  root->addChild(outer);
  // Both nodes sit at the origin, so the rectangles share one space. Their overlap is x 40 to 70
  // and design y 10 to 70, which is rows 30 to 90 of the frame.
  auto* inner = new ClipNode(engine::Rect(40, 0, 60, 100));
  inner->autorelease();
  outer->addChild(inner);
  inner->addChild(engine::ColorLayer::create(kGreen, 100, 100));
  // Drawn after the clipped subtree: the clip no longer applies.
  auto* after = engine::ColorLayer::create(kRed, 5, 5);
  // Lies outside both clips, so it would vanish if one of them were still in force.
  root->addChild(after);
  draw(root.get());
  expectNear(50, 50, kGreen);   // design (50, 50): inside both
  expectNear(20, 50, kBlack);   // design x 20: inside the outer clip only
  expectNear(80, 50, kBlack);   // design x 80: inside the inner clip only
  expectNear(50, 95, kBlack);   // design y 5: below the outer clip
  expectNear(2, 97, kRed);
}

TEST_P(SdlRendererTest, EmptyClipDrawsNothing) {
  RefPtr<engine::Node> root = engine::Node::create();
  auto* a = new ClipNode(engine::Rect(0, 0, 20, 20));
  a->autorelease();
  root->addChild(a);
  // This rectangle does not touch the outer one. The empty overlap must not be taken for no clip
  // at all, or the green layer would fill the frame.
  auto* b = new ClipNode(engine::Rect(50, 50, 20, 20));
  b->autorelease();
  a->addChild(b);
  b->addChild(engine::ColorLayer::create(kGreen, 100, 100));
  draw(root.get());
  for (auto [x, y] : {std::pair{10, 90}, {60, 40}, {50, 50}}) expectNear(x, y, kBlack);
}

TEST_P(SdlRendererTest, ColourAndOpacityCascade) {
  RefPtr<engine::Node> root = engine::Node::create();
  auto* tinted = engine::Node::create();
  tinted->setCascadeColorEnabled(true);
  // The tint is set before the child is added, while the opacity further down is set after, so the
  // cascade is checked in both orders. White pixels show the tint unchanged.
  tinted->setColor({255, 0, 0});
  root->addChild(tinted);
  addSprite(tinted, solidTexture(20, 20, kWhite), {25, 50});
  auto* faded = engine::Node::create();
  faded->setCascadeOpacityEnabled(true);
  root->addChild(faded);
  addSprite(faded, solidTexture(20, 20, kWhite), {75, 50});
  faded->setOpacity(0);
  draw(root.get());
  expectNear(25, 50, kRed);
  expectNear(75, 50, kBlack);
}

TEST_P(SdlRendererTest, SharedTextureIsUploadedOnce) {
  RefPtr<engine::Node> root = engine::Node::create();
  engine::Texture* t = solidTexture(8, 8, kWhite);
  // The centres fall at x 10, 25, 40, 55 and 70; the sample at 55 is the fourth sprite.
  for (int i = 0; i < 5; ++i) addSprite(root.get(), t, {10.0f + i * 15, 50});
  draw(root.get());
  EXPECT_EQ(surface_->renderer().uploadedTextureCount(), 1u);
  EXPECT_EQ(surface_->renderer().batchesLastFrame(), 1);
  expectNear(55, 50, kWhite);
}

TEST_P(SdlRendererTest, SmallPicturesShareAnAtlasPageAndLargeOnesDoNot) {
  RefPtr<engine::Node> root = engine::Node::create();
  addSprite(root.get(), solidTexture(10, 10, kRed), {20, 50});
  addSprite(root.get(), solidTexture(10, 10, kGreen), {50, 50});
  addSprite(root.get(), solidTexture(10, 10, kBlue), {80, 50});
  draw(root.get());
  EXPECT_EQ(surface_->renderer().batchesLastFrame(), 1);
  EXPECT_EQ(surface_->renderer().atlasPageCount(), 1u);
  expectNear(20, 50, kRed);
  expectNear(50, 50, kGreen);
  expectNear(80, 50, kBlue);

  // One past the limit: the smallest side that should get a texture of its own.
  const int big = engine::SdlRenderer::kAtlasMaxSide + 1;
  auto* large = addSprite(root.get(), solidTexture(big, 4, kWhite), {50, 10});
  // Narrowed to 100 pixels to fit the frame. The height stays 4, so the bar covers rows 88 to 92.
  large->setScaleX(100.0f / float(big));
  draw(root.get());
  // The three small pictures still share a batch; the large one needs a second because its texture
  // is another, and no atlas page is added for it.
  EXPECT_EQ(surface_->renderer().batchesLastFrame(), 2);
  EXPECT_EQ(surface_->renderer().atlasPageCount(), 1u);
  expectNear(50, 90, kWhite);
}

TEST_P(SdlRendererTest, NeighboursInTheAtlasDoNotBleedWhenScaled) {
  RefPtr<engine::Node> root = engine::Node::create();
  // Packed side by side; each drawn eight times larger, so filtering reaches the picture's edge.
  auto* red = addSprite(root.get(), solidTexture(8, 8, kRed), {25, 50});
  auto* blue = addSprite(root.get(), solidTexture(8, 8, kBlue), {75, 50});
  // Red now covers x 5 to 45 and blue x 55 to 95, with 5 pixels to a texel. The samples lie within
  // 3 pixels of the edges, where filtering would mix in a neighbour's texels.
  red->setScale(5);
  blue->setScale(5);
  draw(root.get());
  for (int x : {6, 25, 43}) {
    const Color4B c = at(x, 50);
    EXPECT_GT(c.r, 200) << x;
    EXPECT_LT(c.b, 20) << x;
  }
  for (int y : {32, 67}) {
    const Color4B c = at(25, y);
    EXPECT_GT(c.r, 200) << y;
    EXPECT_LT(c.b, 20) << y;
  }
  const Color4B c = at(57, 50);
  EXPECT_GT(c.b, 200);
  EXPECT_LT(c.r, 20);
}

TEST_P(SdlRendererTest, UnusedTexturesAreLetGo) {
  {
    RefPtr<engine::Node> root = engine::Node::create();
    addSprite(root.get(), solidTexture(10, 10, kRed), {20, 50});
    engine::RefPtr<engine::Texture> kept = solidTexture(10, 10, kBlue);
    addSprite(root.get(), kept.get(), {60, 50});
    draw(root.get());
    EXPECT_EQ(surface_->renderer().uploadedTextureCount(), 2u);
    // Dropping the tree is not enough: the pool may still hold references from creation, so it is
    // drained before the purge. After that `kept` holds the blue texture and nothing here holds
    // the red one.
    root.reset();
    engine::AutoreleasePool::current().drain();
    surface_->renderer().purgeUnusedTextures();
    EXPECT_EQ(surface_->renderer().uploadedTextureCount(), 1u);
  }
  // `kept` went out of scope with the block, so the last upload can go too.
  surface_->renderer().purgeUnusedTextures();
  EXPECT_EQ(surface_->renderer().uploadedTextureCount(), 0u);
}

// A picture with a texture of its own, scaled up to fill the frame (as a backdrop does on a tall
// phone), plain and mirrored each way: SDL 2.26's software renderer read before such a texture's
// first row when it drew it as triangles, and crashed with the GL driver loaded (as this program
// keeps it). The picture is drawn whole, its halves where they belong.
TEST_P(SdlRendererTest, LargePictureScaledUpToTheFrameIsDrawnWholeAndMirrored) {
  struct Case {
    bool flipX, flipY;
    Color4B left, right, top, bottom;
  };
  const int side = engine::SdlRenderer::kAtlasMaxSide + 128;
  for (const Case& c :
       {Case{false, false, kRed, kBlue, kGreen, kWhite}, Case{true, false, kBlue, kRed, kGreen, kWhite},
        Case{false, true, kRed, kBlue, kWhite, kGreen}, Case{true, true, kBlue, kRed, kWhite, kGreen}}) {
    SCOPED_TRACE(::testing::Message() << "flipX=" << c.flipX << " flipY=" << c.flipY);
    // The scale makes `side` design points span the 1080 pixels exactly, so the centred picture
    // fills the frame. A fresh surface for each case also starts without atlas pages, which the
    // count below relies on.
    open(1080, 1080, 1080.0f / float(side));
    for (engine::Texture* texture :
         {solidTexture(side, side, kRed, kBlue), topBottomTexture(side, side, kGreen, kWhite)}) {
      RefPtr<engine::Node> root = engine::Node::create();
      auto* picture = addSprite(root.get(), texture, {side / 2.0f, side / 2.0f});
      picture->setFlippedX(c.flipX);
      picture->setFlippedY(c.flipY);
      draw(root.get());
      EXPECT_EQ(surface_->renderer().atlasPageCount(), 0u) << "the picture has a texture of its own";
      // The key says which pair of halves to check. The samples sit 20 pixels in from the frame's
      // edges, so a picture that falls short of them shows as well.
      if (texture->getKey() == "tb") {
        expectNear(540, 20, c.top, 8);
        expectNear(540, 1060, c.bottom, 8);
      } else {
        expectNear(20, 540, c.left, 8);
        expectNear(1060, 540, c.right, 8);
      }
    }
  }
}

// The attributes asked for reach the OpenGL surface: a stencil and a depth buffer of at least the
// size given, and a colour with alpha.
TEST_P(SdlRendererTest, GlSurfaceHasTheAttributesAskedFor) {
  if (GetParam() != engine::RenderBackend::Offscreen) GTEST_SKIP() << "the software renderer has no GL surface";
  // Opened by hand because open() has no way to pass attributes.
  surface_.reset();
  engine::SurfaceOptions o;
  o.width = o.height = 64;
  o.backend = engine::RenderBackend::Offscreen;
  o.allowSoftwareFallback = false;
  o.attributes = {8, 8, 8, 8, 24, 8};
  std::string error;
  surface_ = engine::RenderSurface::create(o, error);
  ASSERT_TRUE(surface_) << error;
  // Starts at zero, so a value that is not filled in fails the checks below.
  engine::SurfaceAttributes got{0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(surface_->glAttributes(got));
  // Checked as minimums: OpenGL may choose a configuration with more bits than were asked for.
  EXPECT_GE(got.red, 8);
  EXPECT_GE(got.alpha, 8);
  EXPECT_GE(got.depth, 24);
  EXPECT_GE(got.stencil, 8);
}

TEST_P(SdlRendererTest, FadeTransitionCoversTheScene) {
  auto& director = engine::Director::instance();
  // The director is shared by the whole program, so it is reset before and after to keep scenes
  // and view from passing between tests.
  director.reset();
  auto view = std::make_shared<engine::View>("test", engine::Size(100, 100));
  // View and design size are both 100 x 100, so points match pixels and the layers fill the frame.
  view->setDesignResolutionFixedWidth({100, 100});
  director.setView(view);
  auto* first = engine::Scene::create();
  first->addChild(engine::ColorLayer::create(kWhite, 100, 100));
  director.runWithScene(first);
  director.tick(0.1f);
  auto* second = engine::Scene::create();
  second->addChild(engine::ColorLayer::create(kBlue, 100, 100));
  director.replaceSceneWithFade(second, 1.0f, Color3B::black());
  // No time passes in this tick; the five that follow bring the one-second fade to 0.25 s.
  director.tick(0.0f);
  for (int i = 0; i < 5; ++i) director.tick(0.05f);  // a quarter of the way: half covered
  auto& r = surface_->renderer();
  // Rendered through the director, not draw(), since the fade is the director's. The frame is
  // still read into pixels_ so that at() and expectNear() work.
  director.render(r);
  ASSERT_TRUE(r.readPixels(w_, h_, pixels_));
  const Color4B mid = at(50, 50);
  // White half covered by black is about 128; the wide bounds allow for how the steps fall. Equal
  // red and green show a grey, which the blue scene could not give.
  EXPECT_GT(mid.r, 60);
  EXPECT_LT(mid.r, 200);
  EXPECT_EQ(mid.r, mid.g);
  // 30 * 0.05 = 1.5 s more, 1.75 s in all, well past the one-second fade.
  for (int i = 0; i < 30; ++i) director.tick(0.05f);  // past the end: the new scene, uncovered
  director.render(r);
  ASSERT_TRUE(r.readPixels(w_, h_, pixels_));
  expectNear(50, 50, kBlue);
  director.reset();
}

std::string backendName(const ::testing::TestParamInfo<engine::RenderBackend>& param) {
  // GoogleTest builds the case names from this, so the results must differ and hold just letters,
  // digits or underscores.
  return param.param == engine::RenderBackend::Software ? "Software" : "OffscreenGL";
}

INSTANTIATE_TEST_SUITE_P(Backends, SdlRendererTest,
                         ::testing::Values(engine::RenderBackend::Software, engine::RenderBackend::Offscreen),
                         backendName);

}  // namespace
