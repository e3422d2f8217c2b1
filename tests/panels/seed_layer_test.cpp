// The seed panel: pages of five entries built from the seed stock, page arrows, the highlight of
// the chosen seed, the per-frame refresh, picking a seed, handing the finger to the screen below
// when it leaves the window, and closing through the timeline's "close" event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/button.h"
#include "engine/label.h"
#include "panels/SeedLayer.h"
#include "panels/panel_fixture.h"

namespace {

// Drives a real SeedLayer by frames and touches and reads the outcome from its list, its delegate
// and the touches heard by the screen beneath. stock() writes the seed counts into GameData,
// open() builds a panel and runs its opening animation, and the helpers find entries by tag, which
// is the seed's kind. The counts live in a singleton shared between tests, so SetUp and TearDown
// both empty them. The delegate records picks and closes, and notes whether the panel still had a
// parent when its close was reported.
struct RecordingSeedDelegate : SeedLayerDelegate {
  void seedLayerSelect(int kind) override { selected.push_back(kind); }
  void seedLayerClose() override {
    ++closes;
    if (panel) stillOnScreen = panel->getParent() != nullptr;
  }
  std::vector<int> selected;
  int closes = 0;
  SeedLayer* panel = nullptr;
  bool stillOnScreen = false;
};

class SeedLayerTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    GameData::getInstance()->seedNum.fill(0);
  }
  void TearDown() override {
    GameData::getInstance()->seedNum.fill(0);
    PanelTest::TearDown();
  }

  // Kinds count from 1 and the array from 0, so kind 8 is stored at index 7. Kinds not listed drop
  // to 0, including those left by an earlier call.
  static void stock(const std::vector<std::pair<int, int>>& counts) {
    GameData* data = GameData::getInstance();
    data->seedNum.fill(0);
    for (auto [kind, count] : counts) data->seedNum[std::size_t(kind - 1)] = count;
  }

  // Opens the panel the way its screens do and lets the opening animation end.
  SeedLayer* open(bool viewMode = false, int nowSeed = 1) {
    SeedLayer* panel = SeedLayer::create();
    EXPECT_NE(panel, nullptr);
    panel->setDelegate(&delegate);
    // The chosen seed is passed on in choose mode only; with viewMode true, nowSeed is ignored.
    if (viewMode)
      panel->setViewMode(true);
    else
      panel->setNowSeedId(nowSeed);
    screen->addChild(panel);
    delegate.panel = panel;
    h.advance(0.5);
    return panel;
  }

  static engine::Node* page(SeedLayer* panel, int index) { return panel->getList()->getObjects(index); }
  // Returns the tags in child order, so a comparison checks the order of the entries as well as
  // which kinds are there.
  static std::vector<int> kindsOn(engine::Node* page) {
    std::vector<int> kinds;
    for (const auto& child : page->getChildren()) kinds.push_back(child->getTag());
    return kinds;
  }
  static std::string countOf(engine::Node* entry) {
    auto* text = dynamic_cast<engine::Label*>(entry->getChildByName("Text_Num"));
    return text ? text->getString() : "";
  }
  // The highlight is a scale on the picture, not on the entry node: 1.1 for the chosen seed, 1.0
  // for the others.
  static float scaleOf(engine::Node* entry) { return entry->getChildByName("Sprite_Seed")->getScale(); }
  // World position of the seed picture of an entry.
  static engine::Vec2 seedAt(engine::Node* entry) {
    engine::Node* picture = entry->getChildByName("Sprite_Seed");
    return entry->convertToWorldSpace(picture->getPosition());
  }

  RecordingSeedDelegate delegate;
};

TEST_F(SeedLayerTest, PagesHoldFiveEntriesAndTwoPagesGetArrows) {
  // Seven kinds split into 5 + 2, exactly five still fit on one page, and an empty stock gives no
  // page at all rather than an empty one.
  const struct {
    std::vector<std::pair<int, int>> stock;
    std::vector<std::vector<int>> pages;
  } cases[] = {
      {{{1, 3}, {2, 1}, {3, 2}, {5, 4}, {6, 1}, {8, 9}, {10, 2}}, {{1, 2, 3, 5, 6}, {8, 10}}},
      {{{2, 1}, {4, 1}, {6, 1}, {8, 1}, {10, 1}}, {{2, 4, 6, 8, 10}}},
      {{{7, 1}}, {{7}}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stock.size() << " kinds");
    stock(c.stock);
    SeedLayer* panel = open();
    LoopScrollLayer* list = panel->getList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getObjectsCount(), int(c.pages.size()));
    for (std::size_t p = 0; p < c.pages.size(); ++p) EXPECT_EQ(kindsOn(page(panel, int(p))), c.pages[p]);
    const bool arrows = c.pages.size() >= 2;
    EXPECT_EQ(panel->getWindow()->getChildByTag(SeedLayer::kLeftArrowTag) != nullptr, arrows);
    EXPECT_EQ(panel->getWindow()->getChildByTag(SeedLayer::kRightArrowTag) != nullptr, arrows);
    // The next case opens its own panel on the same screen, so this one has to leave first.
    panel->removeFromParent();
  }
}

TEST_F(SeedLayerTest, EntriesSitInARowAndShowTheirCounts) {
  stock({{1, 3}, {2, 12}, {4, 1}, {9, 5}, {10, 7}});
  SeedLayer* panel = open();
  engine::Node* first = page(panel, 0);
  // Places go by order in the row, 120 apart, and not by kind: kind 4 is third here and so sits at
  // x 0.
  const float xs[] = {-240, -120, 0, 120, 240};
  const char* counts[] = {"x3", "x12", "x1", "x5", "x7"};
  for (std::size_t i = 0; i < 5; ++i) {
    engine::Node* entry = first->getChildren()[i].get();
    EXPECT_EQ(entry->getPosition(), engine::Vec2(xs[i], 100)) << "entry " << i;
    EXPECT_EQ(countOf(entry), counts[i]);
  }
  // The list's middle is the window's middle, so the row is centred on the screen.
  EXPECT_FLOAT_EQ(first->getChildByTag(4)->convertToWorldSpace({0, 0}).x, visible().width / 2);
}

TEST_F(SeedLayerTest, ChooseModeHighlightsTheChosenSeedAndViewModeDoesNot) {
  stock({{1, 3}, {2, 1}, {3, 2}});
  SeedLayer* chooser = open(false, 2);
  EXPECT_FLOAT_EQ(scaleOf(page(chooser, 0)->getChildByTag(2)), 1.1f);
  EXPECT_FLOAT_EQ(scaleOf(page(chooser, 0)->getChildByTag(1)), 1.0f);
  EXPECT_FLOAT_EQ(scaleOf(page(chooser, 0)->getChildByTag(3)), 1.0f);
  chooser->removeFromParent();

  SeedLayer* viewer = open(true);
  // Set by hand because open() skips it in view mode. The tick gives the per-frame refresh its
  // chance to apply a highlight, which must not appear.
  viewer->setNowSeedId(2);
  h.tick();
  for (int kind : {1, 2, 3}) EXPECT_FLOAT_EQ(scaleOf(page(viewer, 0)->getChildByTag(kind)), 1.0f);
}

TEST_F(SeedLayerTest, TheListFollowsTheStockEveryFrame) {
  stock({{1, 3}, {2, 1}});
  SeedLayer* panel = open(true);
  GameData* data = GameData::getInstance();

  data->addSeedNum(1, 4);
  h.tick();
  EXPECT_EQ(countOf(page(panel, 0)->getChildByTag(1)), "x7");

  // The count falls from 1 to 0, which has to remove the entry and not leave it showing x0.
  data->addSeedNum(2, -1);
  h.tick();
  EXPECT_EQ(kindsOn(page(panel, 0)), (std::vector<int>{1}));

  data->addSeedNum(5, 2);
  h.tick();
  EXPECT_EQ(kindsOn(page(panel, 0)), (std::vector<int>{1, 5}));

  // Emptying the stock takes the last page away. The refresh must then be able to build a page
  // again from nothing.
  data->seedNum.fill(0);
  h.tick();
  EXPECT_EQ(panel->getList()->getObjectsCount(), 0);
  data->addSeedNum(3, 1);
  h.tick();
  ASSERT_EQ(panel->getList()->getObjectsCount(), 1);
  EXPECT_EQ(kindsOn(page(panel, 0)), (std::vector<int>{3}));
}

// A drag to the left shows the second page, and it stays: the per-frame refresh finds the kinds
// of the page that is not current too, so it does not rebuild the list back onto page 1.
TEST_F(SeedLayerTest, ADragShowsTheSecondPageAndItStays) {
  stock({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 3}});
  SeedLayer* panel = open(true);
  const engine::Vec2 from = seedAt(page(panel, 0)->getChildByTag(3));
  h.drag(from, from - engine::Vec2(200, 0), 0.3);
  h.advance(1);
  EXPECT_EQ(panel->getList()->getCurrentIndex(), 1);
  EXPECT_EQ(kindsOn(page(panel, 1)), (std::vector<int>{6, 7}));
  EXPECT_FLOAT_EQ(page(panel, 1)->convertToWorldSpace({0, 0}).x, visible().width / 2);
}

TEST_F(SeedLayerTest, TouchingASeedPicksItInChooseModeOnly) {
  stock({{1, 3}, {4, 2}, {6, 1}});
  SeedLayer* panel = open(false, 1);
  h.touch(seedAt(page(panel, 0)->getChildByTag(4)));
  EXPECT_EQ(delegate.selected, (std::vector<int>{4}));
  EXPECT_EQ(panel->getNowSeedId(), 4);
  EXPECT_TRUE(played(AudioManager::getSePath(AudioManager::SE_05)));
  EXPECT_FLOAT_EQ(scaleOf(page(panel, 0)->getChildByTag(4)), 1.1f);
  EXPECT_FLOAT_EQ(scaleOf(page(panel, 0)->getChildByTag(1)), 1.0f);

  // Entries are 120 apart, so 60 to the right of kind 4 is halfway to kind 6. The count of picks
  // stays at 1.
  h.touch(seedAt(page(panel, 0)->getChildByTag(4)) + engine::Vec2(60, 0));  // between two seeds
  EXPECT_EQ(delegate.selected.size(), 1u);
  panel->removeFromParent();

  delegate.selected.clear();
  SeedLayer* viewer = open(true);
  h.touch(seedAt(page(viewer, 0)->getChildByTag(4)));
  EXPECT_TRUE(delegate.selected.empty());
}

// With two pages the list reports moves; the first move off the window lifts the finger and puts
// it down again where it is, for every listener, so the screen below holds it from then on.
TEST_F(SeedLayerTest, AFingerLeavingTheWindowIsHandedToTheScreenBelow) {
  stock({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}});
  SeedLayer* panel = open();
  const engine::Vec2 seed = seedAt(page(panel, 0)->getChildByTag(1));
  // The pick is made when the finger goes down, before any release.
  h.press(seed);
  EXPECT_EQ(delegate.selected, (std::vector<int>{1}));
  EXPECT_EQ(beneathBegan, 1) << "the panel swallows nothing";
  h.tick();
  h.move(seed + engine::Vec2(10, 40));  // still on the window
  EXPECT_EQ(beneathEnded, 0);
  h.tick();
  // Leaving the window produces one end and one new begin for the screen below, taking its counts
  // from 0 and 1 to 1 and 2.
  h.move({seed.x + 10, 400});
  EXPECT_EQ(beneathEnded, 1);
  EXPECT_EQ(beneathBegan, 2);
  h.tick();
  // Moving further out must not hand the finger over again: the begin count stays at 2, and the
  // real release supplies the second end.
  h.move({seed.x + 10, 500});
  h.release({seed.x + 10, 500});
  EXPECT_EQ(beneathEnded, 2) << "the finger now belongs to the screen below";
  EXPECT_EQ(beneathBegan, 2);
  // Leaves time for a page flip to finish, so that an unwanted one would show in the index.
  h.advance(1);
  EXPECT_EQ(panel->getList()->getCurrentIndex(), 0) << "the drag up does not flip the page";
}

// A seed dragged sideways and then out of the window: the short sideways drag glides back once
// the finger is handed over, so the row is centred again with all five entries in view.
TEST_F(SeedLayerTest, AfterAHandOverTheRowGlidesBackToTheMiddle) {
  stock({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}});
  SeedLayer* panel = open();
  const engine::Vec2 seed = seedAt(page(panel, 0)->getChildByTag(1));
  h.press(seed);
  h.tick();
  h.move(seed + engine::Vec2(60, 0));
  h.tick();
  h.move({seed.x + 60, 500});
  EXPECT_EQ(beneathBegan, 2) << "handed over";
  h.tick();
  h.release({seed.x + 60, 500});
  h.advance(1);
  EXPECT_FLOAT_EQ(page(panel, 0)->convertToWorldSpace({0, 0}).x, visible().width / 2);
  EXPECT_EQ(panel->getList()->getCurrentIndex(), 0);
}

TEST_F(SeedLayerTest, WithOnePageNoFingerIsHandedOver) {
  // Two kinds make a single page. The same drag off the window then gives the screen one begin and
  // one end, those of the finger itself.
  stock({{1, 1}, {2, 1}});
  SeedLayer* panel = open();
  const engine::Vec2 seed = seedAt(page(panel, 0)->getChildByTag(2));
  h.press(seed);
  h.tick();
  h.move({seed.x, 500});
  h.tick();
  h.release({seed.x, 500});
  EXPECT_EQ(delegate.selected, (std::vector<int>{2}));
  EXPECT_EQ(beneathBegan, 1);
  EXPECT_EQ(beneathEnded, 1);
}

TEST_F(SeedLayerTest, TheCloseButtonReportsAfterTheClosingAnimation) {
  stock({{1, 1}});
  // The reference keeps the panel alive after it has removed itself, so its parent can still be
  // read.
  engine::RefPtr<SeedLayer> panel(open());
  EXPECT_TRUE(panel->isOnWindow({320, 100}));
  EXPECT_FALSE(panel->isOnWindow({320, 400}));
  engine::Node* close = panel->getRootNode()->findByPath("Sprite_Win/Button_Close");
  ASSERT_NE(close, nullptr);
  h.touch(h.centreOf(close));
  EXPECT_TRUE(played(AudioManager::getSePath(AudioManager::SE_02)));
  EXPECT_EQ(delegate.closes, 0) << "only at the animation's end";
  h.advance(0.5);
  EXPECT_EQ(delegate.closes, 1);
  EXPECT_TRUE(delegate.stillOnScreen) << "the report comes just before the panel leaves";
  EXPECT_EQ(panel->getParent(), nullptr);
  // The opener ("screen") is still there, and a panel without a delegate closes all the same.
  engine::RefPtr<SeedLayer> lone(SeedLayer::create());
  screen->addChild(lone.get());
  h.advance(0.5);
  h.touch(h.centreOf(lone->getRootNode()->findByPath("Sprite_Win/Button_Close")));
  h.advance(0.5);
  EXPECT_EQ(lone->getParent(), nullptr);
  // Still the first panel's report: the lone one had no delegate to tell.
  EXPECT_EQ(delegate.closes, 1);
}

}  // namespace
