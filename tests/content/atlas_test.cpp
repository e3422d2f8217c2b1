/*
 * Checks how a property list that cuts a sheet picture into named frames is loaded into the shared
 * sprite frame cache. Each test writes a sheet and a list into its own content folder, calls
 * loadAtlas, then looks at the cache or at the error text. The sheet has to be on disk before the
 * load, because frames are checked against its size. A last test covers the rule for content
 * paths, which needs neither folder nor engine.
 */
#include "engine/atlas.h"

#include <gtest/gtest.h>

#include "support/content_folder.h"
#include "engine/sprite.h"
#include "support/harness.h"

namespace {

using velmora::testing::atlasPlist;
using velmora::testing::ContentFolder;
using velmora::testing::EngineHarness;

class AtlasTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, but the frame cache is reached through a static
  // instance(), so the exact counts below need it to be empty when a test starts.
  EngineHarness engine_;
  ContentFolder content_;
};

TEST_F(AtlasTest, FramesAreFoundByTheirPicturePaths) {
  content_.writePicture("csb2/seed/SeedPlist.png", 128, 64);
  content_.write("csb2/seed/SeedPlist.plist", atlasPlist("csb2/seed/SeedPlist.png",
                                                         {{"csb2/seed/seed_01.png", 0, 0, 64, 64},
                                                          {"csb2/seed/seed_02.png", 64, 0, 40, 30}}));
  std::string error;
  ASSERT_TRUE(engine::loadAtlas("csb2/seed/SeedPlist.plist", &error)) << error;

  auto& cache = engine::SpriteFrameCache::instance();
  EXPECT_EQ(cache.size(), 2u);
  engine::SpriteFrame* second = cache.getSpriteFrameByName("csb2/seed/seed_02.png");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getRect(), engine::Rect(64, 0, 40, 30));
  // The list gives no source size for this frame, so its original size is that of its rectangle.
  EXPECT_EQ(second->getOriginalSize(), engine::Size(40, 30));
  EXPECT_EQ(second->getTexture()->getPixelsWide(), 128);

  // A sprite made from the path finds the frame, not a loose file (there is none).
  engine::Sprite* sprite = engine::Sprite::create("csb2/seed/seed_02.png");
  ASSERT_NE(sprite, nullptr);
  // Compares pointers: the sprite must use the cached frame itself, not an equal copy.
  EXPECT_EQ(sprite->getSpriteFrame(), second);
  EXPECT_EQ(sprite->getContentSize(), engine::Size(40, 30));
}

TEST_F(AtlasTest, OptionalKeysOfRotatedAndTrimmedFramesAreRead) {
  content_.writePicture("sheet.png", 64, 64);
  content_.write("a.plist", R"(<plist version="1.0"><dict>
    <key>texture</key><string>sheet.png</string>
    <key>frames</key><dict><key>f.png</key><dict>
      <key>x</key><integer>2</integer><key>y</key><integer>4</integer>
      <key>w</key><integer>10</integer><key>h</key><integer>20</integer>
      <key>rotated</key><true/><key>offsetX</key><real>1.5</real><key>offsetY</key><integer>-2</integer>
      <key>sourceW</key><integer>30</integer><key>sourceH</key><integer>16</integer>
    </dict></dict></dict></plist>)");
  ASSERT_TRUE(engine::loadAtlas("a.plist"));
  engine::SpriteFrame* f = engine::SpriteFrameCache::instance().getSpriteFrameByName("f.png");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isRotated());
  EXPECT_EQ(f->getOffset(), engine::Vec2(1.5f, -2));
  // The original size comes from sourceW and sourceH, not from the 10 by 20 rectangle. Offsets are
  // accepted as real or integer.
  EXPECT_EQ(f->getOriginalSize(), engine::Size(30, 16));
}

struct BadAtlas {
  const char* label;
  std::string plist;
  bool writeSheet;
  const char* expected;  // part of the error message
};
void PrintTo(const BadAtlas& c, std::ostream* os) { *os << c.label; }

// WithParamInterface adds the parameter to the existing fixture, so these cases run with the same
// engine and folder as AtlasTest.
class BadAtlasTest : public AtlasTest, public ::testing::WithParamInterface<BadAtlas> {};

TEST_P(BadAtlasTest, AddsNoFrameAndSaysWhy) {
  const BadAtlas& c = GetParam();
  if (c.writeSheet) content_.writePicture("sheet.png", 64, 64);
  content_.write("bad.plist", c.plist);
  std::string error;
  EXPECT_FALSE(engine::loadAtlas("bad.plist", &error));
  EXPECT_NE(error.find("bad.plist"), std::string::npos) << error;
  EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  // Loading is all or nothing. In FrameOutsideSheet, a.png is good and b.png ends at 60 + 8 = 68
  // on a sheet 64 wide, yet a.png must not stay in the cache either.
  EXPECT_EQ(engine::SpriteFrameCache::instance().size(), 0u);
}

// Only MissingSheet leaves the sheet unwritten; elsewhere it exists, so the fault in the list is
// the one that must be reported.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadAtlasTest,
    ::testing::Values(
        BadAtlas{"MissingSheet", atlasPlist("sheet.png", {{"a.png", 0, 0, 8, 8}}), false, "not found"},
        BadAtlas{"FrameOutsideSheet", atlasPlist("sheet.png", {{"a.png", 0, 0, 8, 8}, {"b.png", 60, 0, 8, 8}}),
                 true, "b.png lies outside"},
        BadAtlas{"EmptyFrame", atlasPlist("sheet.png", {{"a.png", 0, 0, 0, 8}}), true, "empty rectangle"},
        BadAtlas{"MissingWidth",
                 R"(<plist version="1.0"><dict><key>texture</key><string>sheet.png</string><key>frames</key>
                    <dict><key>a.png</key><dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer>
                    <key>h</key><integer>4</integer></dict></dict></dict></plist>)",
                 true, "no number w"},
        BadAtlas{"NoTexture", R"(<plist version="1.0"><dict><key>frames</key><dict/></dict></plist>)", true,
                 "texture"},
        BadAtlas{"SheetOutsideContent", atlasPlist("../sheet.png", {{"a.png", 0, 0, 8, 8}}), true,
                 "not a plain relative path"},
        BadAtlas{"BrokenXml", "<plist><dict><key>texture</key>", true, "bad.plist"}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(ContentPathTest, OnlyPlainRelativePathsPass) {
  struct Case {
    const char* path;
    bool safe;
  };
  // A path is refused when it is empty, starts or ends with a slash, has an empty, "." or ".."
  // segment, or contains a backslash. "../a.png" and "csb2/../../a" would both climb out of the
  // content folder.
  for (const Case& c : {Case{"csb2/main/MainLayer.csb", true}, Case{"a.png", true}, Case{"", false},
                        Case{"/etc/passwd", false}, Case{"../a.png", false}, Case{"csb2/../../a", false},
                        Case{"csb2//a.png", false}, Case{"./a.png", false}, Case{"csb2\\a.png", false},
                        Case{"csb2/", false}})
    EXPECT_EQ(engine::isSafeContentPath(c.path), c.safe) << c.path;
}

}  // namespace
