// The book, opened again after its pictures were released, looks the same: the field's book is
// opened and drawn, closed, its pictures released (after the grace, or at once by a memory
// warning), and opened again; the book's window is drawn as before, decoded afresh. On the
// software renderer, one surface for the whole case, as in play.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/memory_warning.h"
#include "engine/renderer.h"
#include "engine/texture.h"
#include "field_fixture.h"
#include "sdl/sdl_renderer.h"

namespace {

struct Release {
  const char* label;
  std::function<void(velmora::testing::EngineHarness&)> afterClosing;
};
void PrintTo(const Release& r, std::ostream* os) { *os << r.label; }

class FieldPicturesReleased : public FieldTest, public ::testing::WithParamInterface<Release> {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    engine::SurfaceOptions o;
    o.width = 640;
    o.height = 960;
    std::string error;
    surface_ = engine::RenderSurface::create(o, error);
    ASSERT_TRUE(surface_) << error;
  }
  void TearDown() override {
    surface_.reset();
    FieldTest::TearDown();
  }

  void draw() {
    auto& r = surface_->renderer();
    engine::Director::instance().render(r);
    int w = 0, hgt = 0;
    ASSERT_TRUE(r.readPixels(w, hgt, pixels_));
    width_ = w;
  }
  // The pixels inside the book's window, inset from its edges (its frame pixels, top left first).
  std::vector<std::uint8_t> bookWindow() {
    engine::Node* window = h.find("BookNode/Sprite_Bg");
    EXPECT_NE(window, nullptr);
    if (!window) return {};
    const engine::Rect box = window->getBoundingBox();
    const engine::Vec2 low = window->getParent()->convertToWorldSpace({box.minX() + 24, box.minY() + 24});
    const engine::Vec2 high = window->getParent()->convertToWorldSpace({box.maxX() - 24, box.maxY() - 24});
    std::vector<std::uint8_t> out;
    for (int y = 960 - int(high.y); y < 960 - int(low.y); ++y)
      for (int x = int(low.x); x < int(high.x); ++x)
        for (int c = 0; c < 4; ++c) out.push_back(pixels_[(std::size_t(y) * width_ + x) * 4 + c]);
    return out;
  }
  void openBook() {
    h.touch("Button_Book");
    h.advance(1.5);
  }

  std::unique_ptr<engine::RenderSurface> surface_;
  std::vector<std::uint8_t> pixels_;
  int width_ = 0;
};

TEST_P(FieldPicturesReleased, TheBookOpenedAgainLooksTheSame) {
  GameData::getInstance()->book[1] = 2;
  enterField();
  h.advance(1);
  draw();
  openBook();
  draw();
  const std::vector<std::uint8_t> first = bookWindow();
  ASSERT_FALSE(first.empty());
  const std::size_t withBook = engine::TextureCache::instance().size();

  h.touch("BookNode/Sprite_Bg/Button_Close");
  h.advance(1);
  GetParam().afterClosing(h);
  draw();  // the renderer drops the released uploads at the end of a frame
  EXPECT_LT(engine::TextureCache::instance().size(), withBook) << "the book's pictures were released";

  openBook();
  draw();
  EXPECT_EQ(bookWindow(), first);
}

INSTANTIATE_TEST_SUITE_P(Released, FieldPicturesReleased,
                         ::testing::Values(Release{"AfterTheGrace",
                                                   [](velmora::testing::EngineHarness& h) {
                                                     h.advance(engine::Director::kPictureGrace + 2);
                                                   }},
                                           Release{"UnderAMemoryWarning",
                                                   [](velmora::testing::EngineHarness&) {
                                                     engine::receiveMemoryWarning();
                                                   }}),
                         [](const auto& test) { return std::string(test.param.label); });

TEST_F(FieldTest, AMemoryWarningAsksTheSoundEngineToFreeWhatIsNotPlaying) {
  enterField();
  const int before = sound->releaseCalls();
  engine::receiveMemoryWarning();
  EXPECT_EQ(sound->releaseCalls(), before + 1);
}

}  // namespace
