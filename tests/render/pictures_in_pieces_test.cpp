// Pictures stored in pieces (a PNG with a `drAw` chunk, engine/texture.h): the chunk is read and
// checked (a damaged or out-of-bounds one is refused), a sprite takes the drawn size, drawPicture
// sends one quad per piece in its place (mirrored with the picture), and both renderers draw the
// pieces as the full-size picture draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/button.h"
#include "engine/capture.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "sdl/sdl_renderer.h"
#include "support/content_folder.h"
#include "support/temp_dir.h"

namespace {

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = ~0u;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string be32(std::uint32_t v) {
  return {char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stored pixels of the test picture, 6 x 5: a flat red pixel with its border at (0..2, 0..2),
// and a strip of three greys in column 4, rows 1..3, with its border (columns 3 and 5, rows 0 and 4).
struct Stored {
  int w = 6, h = 5;
  std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(6 * 5 * 4, 0);
  void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
  }
};

// A 40 x 30 picture: its left 16 columns flat red, the rest a vertical strip of grey rows (a
// stored column of 3 rows stretched across and down), as the generator stores such content.
Stored storedPixels() {
  Stored s;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) s.set(x, y, 220, 30, 40);
  const std::uint8_t greys[5] = {60, 60, 120, 180, 180};
  for (int y = 0; y < 5; ++y)
    for (int x = 3; x < 6; ++x) s.set(x, y, greys[y], greys[y], greys[y]);
  return s;
}
const char* const kForm = "size 40 30\npiece 1 1 1 1 0 0 16 30\npiece 4 1 1 3 16 0 24 30\n";

// Writes the pixels as a PNG with `form` as its drAw chunk (after the header); `crcOffset`
// spoils the chunk's checksum.
void writeWithForm(const std::string& path, const Stored& s, const std::string& form,
                   std::uint32_t crcOffset = 0) {
  ASSERT_TRUE(engine::writePng(path, s.w, s.h, s.rgba));
  std::string png = readAll(path);
  const std::string body = "drAw" + form;
  png.insert(33, be32(std::uint32_t(form.size())) + body + be32(crc32(body) + crcOffset));
  std::ofstream(path, std::ios::binary) << png;
}

class PicturesInPieces : public ::testing::Test {
 protected:
  // Pictures made from files start in the autorelease pool, which no frame drains here.
  void TearDown() override { engine::AutoreleasePool::current().drain(); }
  std::string file(const std::string& name) const { return (dir_.path() / name).string(); }
  velmora::testing::TempDir dir_;
};

TEST_F(PicturesInPieces, TheChunkGivesTheDrawnSizeAndThePieces) {
  writeWithForm(file("p.png"), storedPixels(), kForm);
  engine::RefPtr<engine::Texture> t(engine::Texture::createFromFile("p.png", file("p.png")));
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->isStoredInPieces());
  EXPECT_EQ(t->getPixelsWide(), 6);
  EXPECT_EQ(t->getPixelsHigh(), 5);
  EXPECT_EQ(t->getContentSize(), engine::Size(40, 30));
  ASSERT_EQ(t->pieces().size(), 2u);
  EXPECT_EQ(t->pieces()[1], (engine::PicturePiece{{4, 1, 1, 3}, {16, 0, 24, 30}}));

  ASSERT_TRUE(engine::writePng(file("plain.png"), 6, 5, storedPixels().rgba));
  engine::RefPtr<engine::Texture> plain(engine::Texture::createFromFile("plain.png", file("plain.png")));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->isStoredInPieces());
  EXPECT_EQ(plain->getContentSize(), engine::Size(6, 5));
}

TEST_F(PicturesInPieces, ADamagedChunkIsRefused) {
  writeWithForm(file("p.png"), storedPixels(), kForm, 1);
  EXPECT_EQ(engine::Texture::createFromFile("p.png", file("p.png")), nullptr);
}

struct FormCase {
  const char* label;
  const char* text;
  bool ok;
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.label; }

class PictureFormText : public ::testing::TestWithParam<FormCase> {};

TEST_P(PictureFormText, IsReadOnlyWhenEveryPieceFits) {
  engine::PictureForm form;
  form.storedWidth = 6;
  form.storedHeight = 5;
  EXPECT_EQ(engine::parsePictureForm(GetParam().text, form), GetParam().ok);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureFormText,
    ::testing::Values(
        FormCase{"valid", kForm, true}, FormCase{"no pieces: draws nothing", "size 40 30\n", true},
        FormCase{"no size", "piece 1 1 1 1 0 0 16 30\n", false},
        FormCase{"source outside the stored pixels", "size 40 30\npiece 5 1 2 1 0 0 16 30\n", false},
        FormCase{"target outside the drawn size", "size 40 30\npiece 1 1 1 1 30 0 16 30\n", false},
        FormCase{"empty source", "size 40 30\npiece 1 1 0 1 0 0 16 30\n", false},
        FormCase{"negative target", "size 40 30\npiece 1 1 1 1 -1 0 16 30\n", false},
        FormCase{"a number missing", "size 40 30\npiece 1 1 1 1 0 0 16\n", false},
        FormCase{"words after the numbers", "size 40 30\npiece 1 1 1 1 0 0 16 30 7\n", false},
        FormCase{"an unknown line", "size 40 30\ntile 1 1\n", false},
        FormCase{"a second size", "size 40 30\nsize 20 20\n", false},
        FormCase{"a drawn size too large", "size 40 99999\n", false}),
    [](const ::testing::TestParamInfo<FormCase>& i) {
      std::string name;
      for (const char* c = i.param.label; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// Records the quads a picture sends.
class QuadLog : public engine::Renderer {
 public:
  void beginFrame(engine::Color4B) override {}
  void endFrame() override {}
  void drawQuad(const engine::QuadDraw& q, const engine::RenderState&) override { quads.push_back(q); }
  void drawRect(const engine::Rect&, engine::Color4B, const engine::RenderState&) override {}
  void pushClip(const engine::Rect&) override {}
  void popClip() override {}
  bool drawsPicturesWhole() const override { return whole; }
  std::vector<engine::QuadDraw> quads;
  bool whole = false;
};

TEST_F(PicturesInPieces, EachPieceIsOneQuadInItsPlaceMirroredWithThePicture) {
  writeWithForm(file("p.png"), storedPixels(), kForm);
  engine::RefPtr<engine::Texture> t(engine::Texture::createFromFile("p.png", file("p.png")));
  ASSERT_TRUE(t);
  struct Expect {
    bool flipX, flipY;
    engine::Vec2 redOrigin, greyOrigin;
  };
  // Drawn over a box twice the drawn size at (10, 20): the red piece is the left 32 x 60.
  for (const Expect& e : {Expect{false, false, {10, 20}, {42, 20}}, Expect{true, false, {58, 20}, {10, 20}},
                          Expect{false, true, {10, 20}, {42, 20}}}) {
    QuadLog log;
    engine::drawPicture(log, t.get(), {10, 20}, {80, 60}, e.flipX, e.flipY, engine::BlendMode::Normal, {});
    ASSERT_EQ(log.quads.size(), 2u);
    EXPECT_EQ(log.quads[0].source, engine::Rect(1, 1, 1, 1));
    EXPECT_EQ(log.quads[0].origin, e.redOrigin);
    EXPECT_EQ(log.quads[0].size, engine::Size(32, 60));
    EXPECT_EQ(log.quads[1].origin, e.greyOrigin);
    EXPECT_EQ(log.quads[1].size, engine::Size(48, 60));
    EXPECT_EQ(log.quads[1].flipX, e.flipX);
    EXPECT_EQ(log.quads[1].flipY, e.flipY);
  }
  QuadLog whole;
  whole.whole = true;
  engine::drawPicture(whole, t.get(), {0, 0}, {40, 30}, false, false, engine::BlendMode::Normal, {});
  ASSERT_EQ(whole.quads.size(), 1u);
  EXPECT_EQ(whole.quads[0].source, engine::Rect(0, 0, 40, 30));
}

// A frame is one rectangle of its texture, so a picture in pieces is not turned into one (a button
// would show its stored pieces); a sprite draws it.
TEST_F(PicturesInPieces, IsNoFrameForAButton) {
  velmora::testing::ContentFolder content;
  writeWithForm((content.dir() / "p.png").string(), storedPixels(), kForm);
  ASSERT_TRUE(engine::writePng((content.dir() / "plain.png").string(), 6, 5, storedPixels().rgba));
  EXPECT_EQ(engine::resolvePicture("p.png", engine::PictureSource::File), nullptr);
  EXPECT_NE(engine::resolvePicture("plain.png", engine::PictureSource::File), nullptr);
  engine::RefPtr<engine::Sprite> sprite(engine::Sprite::create("p.png"));
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->getContentSize(), engine::Size(40, 30));
}

// The picture in pieces and the same picture written whole draw the same frame, on SDL's software
// renderer (which puts the pieces together) and on the default one (which draws each piece), at
// one pixel per drawn pixel. (Scaled, a seam reads its piece's border: the generator's pieces
// carry their true neighbours there, which tests/field/compact_pictures_render_test.cpp checks;
// this picture's red and grey meet without such a border.)
TEST_F(PicturesInPieces, PiecesDrawAsTheWholePictureDraws) {
  writeWithForm(file("p.png"), storedPixels(), kForm);
  engine::RefPtr<engine::Texture> pieces(engine::Texture::createFromFile("p.png", file("p.png")));
  ASSERT_TRUE(pieces);
  std::vector<std::uint8_t> whole;
  ASSERT_TRUE(engine::composePicture(*pieces, whole));
  // The whole picture: red on the left, on the right the greys filtered from 60 at the top to
  // 180 at the bottom, the same across each row.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const std::uint8_t* p = &whole[(std::size_t(y) * 40 + x) * 4];
      const std::uint8_t* rowStart = &whole[(std::size_t(y) * 40 + 16) * 4];
      if (x < 16) {
        EXPECT_EQ(p[0], 220);
      } else {
        EXPECT_EQ(p[0], rowStart[0]);
        if (y == 0) {
          EXPECT_EQ(p[0], 60);
        }
        if (y == 29) {
          EXPECT_EQ(p[0], 180);
        }
        if (y > 0) {
          EXPECT_GE(p[0], rowStart[-40 * 4]);
        }
      }
      EXPECT_EQ(p[3], 255);
    }
  ASSERT_TRUE(engine::writePng(file("whole.png"), 40, 30, whole));
  engine::RefPtr<engine::Texture> full(engine::Texture::createFromFile("whole.png", file("whole.png")));
  ASSERT_TRUE(full);

  for (engine::RenderBackend backend : {engine::RenderBackend::Software, engine::RenderBackend::Offscreen}) {
    engine::SurfaceOptions o;
    o.width = 120;
    o.height = 90;
    o.scale = 1;
    o.backend = backend;
    std::string error;
    auto surface = engine::RenderSurface::create(o, error);
    if (!surface) {
      ASSERT_EQ(backend, engine::RenderBackend::Offscreen) << error;
      continue;  // no OpenGL here
    }
    std::vector<std::uint8_t> frames[2];
    for (int k = 0; k < 2; ++k) {
      engine::RefPtr<engine::Scene> scene(engine::Scene::create());
      engine::Sprite* s = engine::Sprite::createWithTexture(k == 0 ? pieces.get() : full.get());
      s->setPosition(40, 30);
      scene->addChild(s);
      auto& r = surface->renderer();
      r.beginFrame({0, 0, 0, 255});
      engine::renderScene(scene.get(), r);
      r.endFrame();
      int w = 0, h = 0;
      ASSERT_TRUE(r.readPixels(w, h, frames[k]));
    }
    int largest = 0;
    for (std::size_t i = 0; i < frames[0].size(); ++i)
      largest = std::max(largest, std::abs(int(frames[0][i]) - int(frames[1][i])));
    EXPECT_LE(largest, 2) << (backend == engine::RenderBackend::Software ? "software" : "default");
  }
}

}  // namespace
