/*
 * Checks how a label measures, wraps, aligns and renders text with a real font. The fixture copies
 * the font into the content folder, and the tests build labels from it and compare sizes with one
 * another, so few depend on exact glyph metrics. Where the picture matters, they read the pixels
 * of the label's texture. Others switch a label to separate letter nodes, or check what is left
 * when the font is missing or the text is empty.
 */
#include "engine/label.h"

#include <gtest/gtest.h>

#include "support/content_folder.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "support/harness.h"

namespace {

using velmora::testing::ContentFolder;
using velmora::testing::EngineHarness;

class LabelTest : public ::testing::Test {
 protected:
  // The target path must match the one that label() and the default font test ask for.
  void SetUp() override { content_.copyIn(VELMORA_TEST_FONT, "fonts/KurokaneStd-EB.ttf"); }

  engine::Label* label(const std::string& text, float size = 24) {
    return engine::Label::createWithTTF(text, "fonts/KurokaneStd-EB.ttf", size);
  }

  // Alpha of the rendered texture at (x, y), rows from the top.
  static int alphaAt(engine::Label* l, int x, int y) {
    engine::Texture* t = l->getTexture();
    // Four bytes a pixel, row after row, with alpha as the fourth. In a texture 10 wide, (3, 2) is
    // pixel 23 and its alpha is byte 95. The cast comes first so that the product is computed in
    // size_t.
    return t->pixels()[(std::size_t(y) * t->getPixelsWide() + x) * 4 + 3];
  }
  // The leftmost and rightmost columns with any ink.
  static std::pair<int, int> inkColumns(engine::Label* l, int fromRow, int toRow) {
    engine::Texture* t = l->getTexture();
    // These start past either end, so rows without ink give first > last. Callers check for that
    // before they use the pair. toRow itself is not scanned.
    int first = t->getPixelsWide(), last = -1;
    for (int y = fromRow; y < toRow; ++y)
      for (int x = 0; x < t->getPixelsWide(); ++x)
        if (alphaAt(l, x, y) > 0) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    return {first, last};
  }

  EngineHarness engine_;
  ContentFolder content_;
};

TEST_F(LabelTest, SizeIsMeasuredWithTheFont) {
  engine::Label* one = label("+120");
  ASSERT_TRUE(one->hasFont());
  const engine::Size s = one->getContentSize();
  // The bounds are loose on purpose: at size 24 a line is at least 24 high, but ascent, descent
  // and rounding depend on the font.
  EXPECT_GT(s.width, 20);
  EXPECT_GE(s.height, 24);
  EXPECT_LT(s.height, 48);
  EXPECT_GT(label("+120000")->getContentSize().width, s.width);
  // Twice the font size should give about twice the height; 1.5 leaves room for rounding.
  EXPECT_GT(label("+120", 48)->getContentSize().height, s.height * 1.5f);
  // Full-width glyphs measure wider than half-width ones: the font's advances decide.
  EXPECT_GT(label("ああああ")->getContentSize().width, label("iiii")->getContentSize().width);
}

// The second line has 6 characters against 10 in the first, so the two-line label is exactly as
// wide as the first line alone.
TEST_F(LabelTest, LinesStackAndTheWidestLineSetsTheWidth) {
  engine::Label* one = label("これで僕からの説明は");
  engine::Label* two = label("これで僕からの説明は\n終わりだニャ");
  EXPECT_EQ(two->getLineCount(), 2);
  EXPECT_FLOAT_EQ(two->getContentSize().width, one->getContentSize().width);
  EXPECT_FLOAT_EQ(two->getContentSize().height, 2 * one->getContentSize().height);
}

TEST_F(LabelTest, OutlineEnlargesTheLabelByTwiceItsWidth) {
  engine::Label* plain = label("Version1.0");
  engine::Label* outlined = label("Version1.0");
  outlined->enableOutline({0, 0, 0, 255}, 2);
  // An outline of 2 adds 2 on each side, so 4 to the width and 4 to the height.
  EXPECT_FLOAT_EQ(outlined->getContentSize().width, plain->getContentSize().width + 4);
  EXPECT_FLOAT_EQ(outlined->getContentSize().height, plain->getContentSize().height + 4);
  outlined->disableOutline();
  EXPECT_EQ(outlined->getContentSize(), plain->getContentSize());
}

TEST_F(LabelTest, AnchorUsesTheMeasuredSize) {
  engine::Label* l = label("Version1.0");
  l->setAnchorPoint({0, 0});
  l->setPosition(20, 10);
  // With the anchor at the lower left corner the box starts at the position itself. With a centred
  // anchor the middle of the box lies there, whatever the text's width.
  EXPECT_EQ(l->getBoundingBox().origin, engine::Vec2(20, 10));
  l->setAnchorPoint({0.5f, 0.5f});
  l->setPosition(46, 900);
  EXPECT_FLOAT_EQ(l->getBoundingBox().midX(), 46);
}

TEST_F(LabelTest, RendersGlyphsInTextAndOutlineColours) {
  engine::Label* l = label("I", 40);
  l->setTextColor({255, 255, 0, 255});
  l->enableOutline({0, 0, 255, 255}, 3);
  engine::Texture* t = l->getTexture();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getContentSize(), l->getContentSize());
  // Somewhere there is yellow glyph ink and somewhere pure outline blue.
  bool yellow = false, blue = false;
  const auto& px = t->pixels();
  for (std::size_t i = 0; i < px.size(); i += 4) {
    // The thresholds let slightly blended colours through, but alpha must be full, so faint edge
    // pixels do not count as glyph or outline.
    if (px[i + 3] == 255 && px[i] > 200 && px[i + 1] > 200 && px[i + 2] < 60) yellow = true;
    if (px[i + 3] == 255 && px[i] < 60 && px[i + 1] < 60 && px[i + 2] > 200) blue = true;
  }
  EXPECT_TRUE(yellow);
  EXPECT_TRUE(blue);

  engine::NullRenderer r;
  l->draw(r, {});
  // Glyphs and outline are baked into one texture, so the label costs a single quad.
  EXPECT_EQ(r.quads, 1);
}

TEST_F(LabelTest, AlignmentPlacesShortLines) {
  struct Case {
    engine::TextAlignment align;
    bool nearLeft, nearRight;
  };
  for (const Case& c : {Case{engine::TextAlignment::Left, true, false}, Case{engine::TextAlignment::Right, false, true},
                        Case{engine::TextAlignment::Center, false, false}}) {
    // The second line is one W against eight, about an eighth of the width. Flush left it stays in
    // the first quarter, flush right it reaches the last, and centred it lies around 7/16 to 9/16
    // and touches neither.
    engine::Label* l = label("WWWWWWWW\nW");
    l->setAlignment(c.align);
    const int w = int(l->getContentSize().width);
    // Both lines are equally high, so half the height is where the second begins. Rounding down
    // keeps the scan inside the texture: a height of 59 gives rows 29 to 57.
    const int half = int(l->getContentSize().height / 2);
    const auto [first, last] = inkColumns(l, half, 2 * half);  // the second line
    ASSERT_GE(last, first);
    EXPECT_EQ(first < w / 4, c.nearLeft) << first;
    EXPECT_EQ(last > w * 3 / 4, c.nearRight) << last;
  }
}

TEST_F(LabelTest, ChangesAreMeasuredAgain) {
  engine::Label* l = label("1");
  const engine::Size small = l->getContentSize();
  l->setString("1000000");
  EXPECT_GT(l->getContentSize().width, small.width);
  l->setFontSize(12);
  EXPECT_LT(l->getContentSize().height, small.height);
  // An empty text has zero size and no texture at all, so code that uses getTexture must expect
  // null.
  l->setString("");
  EXPECT_EQ(l->getContentSize(), engine::Size());
  EXPECT_EQ(l->getTexture(), nullptr);
}

TEST_F(LabelTest, LettersCanBeColouredAndMirroredOneByOne) {
  engine::Scene* scene = engine::Scene::create();
  engine_.runScene(scene);
  engine::Label* l = label("ab\nこれ");
  l->setColor({0, 0, 255});
  // Asking for a letter switches the label to one node per letter. The indices run on across the
  // line break: a 0, b 1, こ 2, れ 3. Anything outside that range gives null.
  engine::Node* first = l->getLetter(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(l->getLetter(3), nullptr);  // line breaks are not letters
  EXPECT_EQ(l->getLetter(4), nullptr);
  EXPECT_EQ(l->getLetter(-1), nullptr);
  EXPECT_EQ(first->getColor(), (engine::Color3B{0, 0, 255}));
  // A new colour of the label in letter mode goes to every letter.
  l->setColor({0, 255, 0});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(l->getLetter(i)->getColor(), (engine::Color3B{0, 255, 0})) << i;
  l->setColor({0, 0, 255});
  // A letter's own colour holds only until the label is coloured again or gets new text.
  first->setColor({255, 0, 0});
  auto* third = dynamic_cast<engine::Sprite*>(l->getLetter(2));
  ASSERT_NE(third, nullptr);
  third->setFlippedX(true);

  // Every letter lies inside the label; the first line's letters above the second line's.
  const engine::Rect box({0, 0}, l->getContentSize());
  for (int i = 0; i < 4; ++i) {
    const engine::Rect r = l->getLetter(i)->getBoundingBox();
    EXPECT_TRUE(box.containsPoint(r.origin) && box.containsPoint({r.maxX(), r.maxY()})) << i;
  }
  EXPECT_GT(l->getLetter(1)->getPositionX(), first->getPositionX());
  // Positions grow upward inside the label, so the first line has the larger y.
  EXPECT_GT(first->getPositionY(), third->getPositionY());
  // The full-width letter of the second line is wider than a Latin one.
  EXPECT_GT(third->getContentSize().width, first->getContentSize().width);

  // The label draws its letters instead of one picture.
  scene->addChild(l);
  engine::NullRenderer r;
  engine::renderScene(scene, r);
  // One quad for each of the four letters; the line break draws nothing.
  EXPECT_EQ(r.quads, 4);
  // New text makes new letters in the label's colour.
  l->setString("xyz");
  EXPECT_EQ(l->getLetter(0)->getColor(), (engine::Color3B{0, 0, 255}));
  EXPECT_EQ(l->getChildrenCount(), 3u);
}

TEST_F(LabelTest, MissingFontMeasuresNothingAndSaysSo) {
  ::testing::internal::CaptureStderr();
  engine::Label* l = engine::Label::createWithTTF("abc", "fonts/none.ttf", 24);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("fonts/none.ttf"), std::string::npos);
  // A missing font still yields a label, only one without size or texture. Callers have to ask
  // hasFont, not test for null.
  ASSERT_NE(l, nullptr);
  EXPECT_FALSE(l->hasFont());
  EXPECT_EQ(l->getContentSize(), engine::Size());
  EXPECT_EQ(l->getTexture(), nullptr);
}

TEST_F(LabelTest, TextUsesTheDefaultFont) {
  engine::Text::setDefaultFontFile("fonts/KurokaneStd-EB.ttf");
  engine::Text* t = engine::Text::create();
  // The default is shared by all texts, so it is reset at once. The text still measures
  // afterwards, which shows that it took the font when it was created.
  engine::Text::setDefaultFontFile("");
  t->setString("x2.0");
  EXPECT_TRUE(t->hasFont());
  EXPECT_GT(t->getContentSize().width, 0);
}

// A maximum line width wraps long lines, keeps closing punctuation on its line and leaves short
// texts alone.
TEST_F(LabelTest, LongLinesWrapAtTheMaximumWidth) {
  engine::Label* l = label("まっしろな毛なみのネコ。日なたぼっこが大好き", 24);
  const float oneLine = l->getContentSize().width;
  const float height = l->getContentSize().height;
  l->setMaxLineWidth(24 * 11.5f);  // room for eleven characters and a half
  EXPECT_EQ(l->getLineCount(), 2);
  // At 24 a character the limit is 276. Eleven characters take 264 and the hanging stop makes 288,
  // past the limit but under 300.
  EXPECT_LE(l->getContentSize().width, 24 * 12.5f);  // the stop hangs past the width
  EXPECT_LT(l->getContentSize().width, oneLine);
  EXPECT_FLOAT_EQ(l->getContentSize().height, 2 * height);
  // "。" is the twelfth character: it hangs on the first line instead of opening the second.
  const float withStop = l->getContentSize().width;
  // The limit survives the new text. Without the hanging stop these twelve characters would need a
  // second line.
  l->setString("まっしろな毛なみのネコ。");
  EXPECT_EQ(l->getLineCount(), 1);
  EXPECT_FLOAT_EQ(l->getContentSize().width, withStop);

  engine::Label* words = label("one two three four", 24);
  words->setMaxLineWidth(words->getContentSize().width * 0.6f);
  EXPECT_EQ(words->getLineCount(), 2);
  engine::Label* shortText = label("ab", 24);
  const engine::Size before = shortText->getContentSize();
  // The limit is only an upper bound: a text that fits is not widened to it.
  shortText->setMaxLineWidth(500);
  EXPECT_EQ(shortText->getLineCount(), 1);
  EXPECT_EQ(shortText->getContentSize(), before);
}

}  // namespace
