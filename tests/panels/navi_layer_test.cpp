// The tutorial guide: pages in table order, the first page's colouring, the entrance and idle
// animations, closing at the k-th touch with its report, touch swallowing and the back button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/GameData.h"
#include "engine/button.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "field/NaviLayer.h"
#include "panels/panel_fixture.h"
#include "resources/ResourcesManager.h"

namespace {

struct RecordingNaviDelegate : NaviLayerDelegate {
  void naviLayerClose() override {
    ++closes;
    if (navi) stillOnScreen = navi->getParent() != nullptr;
  }
  int closes = 0;
  NaviLayer* navi = nullptr;
  bool stillOnScreen = false;
};

const engine::Color3B kBlue{0, 0, 255};
const engine::Color3B kRed{255, 0, 0};

// A screen layer that reports its own destruction.
struct WatchedLayer : engine::Layer {
  static WatchedLayer* create(bool* gone) {
    auto* layer = engine::create<WatchedLayer>();
    layer->gone = gone;
    return layer;
  }
  ~WatchedLayer() override { *gone = true; }
  bool* gone = nullptr;
};

class NaviLayerTest : public PanelTest {
 protected:
  // Shows a guide the way every screen does: create, delegate, texts, add.
  NaviLayer* show(const std::vector<std::string>& texts, NaviLayerDelegate* delegate = nullptr) {
    NaviLayer* navi = NaviLayer::create();
    EXPECT_NE(navi, nullptr);
    EXPECT_NE(navi->getRootNode(), nullptr);
    navi->setDelegate(delegate);
    navi->setNaviText(texts);
    h.scene()->addChild(navi);
    h.tick();
    return navi;
  }
  NaviLayer* showTutorial(int number, NaviLayerDelegate* delegate = nullptr) {
    return show(ResourcesManager::sharedManager()->getTutoTextList(number), delegate);
  }

  static engine::Text* text(NaviLayer* navi) {
    return navi->getRootNode()->find<engine::Text>("Sprite_Navi/Sprite_Win/Text_Navi");
  }
  static std::string shown(NaviLayer* navi) { return text(navi) ? text(navi)->getString() : "<no text>"; }

  bool onScreen() const { return h.find("NaviNode") != nullptr; }
  // A tap on the guide's bubble area: every touch anywhere turns a page.
  void tap(engine::Vec2 p = {320, 600}) { h.touch(p); }
};

// Pages appear in the order of the tutorial table, with the theme's names written in, and the guide
// closes at the touch after its last page.
TEST_F(NaviLayerTest, TutorialTextsShowTheirPagesInTableOrder) {
  struct Case {
    int number;
    std::vector<std::string> pages;
  };
  const Case cases[] = {
      {0,
       {"Velmoraへ\nよく来てくれたニャ\n僕はここでねこの\n研究をしている\n「ねこ博士」ニャ",
        "早速なんだけど\nそこの畑に生えたネコを\nなぞって抜いてほしいにゃ"}},
      {8,
       {"エクセレントだニャ！\nネコを収穫すると\nお金がもらえるんだニャ！",
        "手に入れたお金を使って\n畑の設備を強化することができるニャ！\n",
        "早速今手に入れた\nお金で\n設備を強化するニャ！\n強化アイコンをタップするニャ！"}},
      {13,
       {"これで僕からの説明は\n終わりだニャ", "これからは君の力で\nネコ図鑑を完成させるの\nニャ！",
        "それじゃ\nがんばってニャー！"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    RecordingNaviDelegate delegate;
    NaviLayer* navi = showTutorial(c.number, &delegate);
    for (const std::string& page : c.pages) {
      EXPECT_TRUE(onScreen());
      EXPECT_EQ(shown(navi), page);
      EXPECT_EQ(delegate.closes, 0);
      tap();
    }
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_FALSE(onScreen());
  }
}

// Every tutorial text: its pages appear in table order (the reverse of the list handed over) and the
// guide closes exactly at the k-th touch for k pages, telling its delegate once while still on screen.
TEST_F(NaviLayerTest, EveryTutorialTextClosesAtItsPageCount) {
  for (int number = 0; number <= 13; ++number) {
    SCOPED_TRACE(number);
    const std::vector<std::string> list = ResourcesManager::sharedManager()->getTutoTextList(number);
    ASSERT_FALSE(list.empty());
    RecordingNaviDelegate delegate;
    NaviLayer* navi = showTutorial(number, &delegate);
    delegate.navi = navi;
    for (std::size_t touchCount = 1; touchCount <= list.size(); ++touchCount) {
      EXPECT_EQ(shown(navi), list[list.size() - touchCount]);
      EXPECT_EQ(navi->getPages().size(), list.size() - touchCount);
      EXPECT_EQ(delegate.closes, 0);
      tap();
    }
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_TRUE(delegate.stillOnScreen);
    EXPECT_FALSE(onScreen());
    tap();
    EXPECT_EQ(delegate.closes, 1);
  }
}

TEST_F(NaviLayerTest, TextsAddedInTwoCallsKeepTheirOrder) {
  NaviLayer* navi = NaviLayer::create();
  navi->setNaviText({"c", "b"});
  navi->setNaviText({"a"});
  EXPECT_EQ(navi->getPages(), (std::vector<std::string>{"c", "b", "a"}));
  h.scene()->addChild(navi);
  h.tick();
  std::vector<std::string> seen{shown(navi)};
  tap();
  seen.push_back(shown(navi));
  tap();
  seen.push_back(shown(navi));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(NaviLayerTest, EmptyPageListShowsNoTextAndClosesAtTheFirstTouch) {
  RecordingNaviDelegate delegate;
  NaviLayer* navi = show({}, &delegate);
  EXPECT_EQ(shown(navi), "");
  tap();
  EXPECT_EQ(delegate.closes, 1);
  EXPECT_FALSE(onScreen());
}

TEST_F(NaviLayerTest, ClosesSilentlyWithoutDelegate) {
  NaviLayer* navi = show({"only"});
  EXPECT_EQ(navi->getDelegate(), nullptr);
  tap();
  EXPECT_FALSE(onScreen());
  tap();
  EXPECT_EQ(beneathEnded, 1);
}

// While the guide is open nothing under it hears a touch, wherever it lands; the touch that closes
// it is the guide's too, and the next one reaches the screen again.
TEST_F(NaviLayerTest, SwallowsEveryTouchUntilItCloses) {
  RecordingNaviDelegate delegate;
  showTutorial(10, &delegate);  // four pages
  tap(h.centreOf(screenButton));
  tap({5, 5});
  h.drag({600, 20}, {40, 900}, 0.4);
  EXPECT_EQ(screenHeard(), 0);
  tap(h.centreOf(screenButton));
  EXPECT_EQ(delegate.closes, 1);
  EXPECT_EQ(screenHeard(), 0);
  tap(h.centreOf(screenButton));
  EXPECT_EQ(screenButtonClicks, 1);
}

TEST_F(NaviLayerTest, PagesTurnWhenTheTouchEndsNotWhenItBegins) {
  NaviLayer* navi = show({"second", "first"});
  h.press({320, 500});
  h.move({330, 520});
  EXPECT_EQ(shown(navi), "first");
  h.release({330, 520});
  EXPECT_EQ(shown(navi), "second");
  // A cancelled touch turns nothing.
  h.press({320, 500});
  engine::Director::instance().getTouchDispatcher().dispatch(engine::TouchPhase::Cancelled, 0, {320, 500});
  h.tick();
  EXPECT_TRUE(onScreen());
}

// The first page is blue with its first two letters red and its third mirrored; later pages are
// plain blue.
TEST_F(NaviLayerTest, FirstPageLettersAreColouredAndTheThirdMirrored) {
  NaviLayer* navi = showTutorial(13);
  engine::Text* label = text(navi);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getColor(), kBlue);
  struct Case {
    int index;
    engine::Color3B color;
    bool mirrored;
  };
  const Case cases[] = {{0, kRed, false}, {1, kRed, false}, {2, kBlue, true}, {3, kBlue, false}, {9, kBlue, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    auto* letter = dynamic_cast<engine::Sprite*>(label->getLetter(c.index));
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(letter->getColor(), c.color);
    EXPECT_EQ(letter->isFlippedX(), c.mirrored);
  }

  tap();
  EXPECT_EQ(label->getColor(), kBlue);
  for (int i : {0, 1, 2}) {
    auto* letter = dynamic_cast<engine::Sprite*>(label->getLetter(i));
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(letter->getColor(), kBlue) << i;
    EXPECT_FALSE(letter->isFlippedX()) << i;
  }
}

TEST_F(NaviLayerTest, AtStepZeroTheEntranceRunsUntilInEndThenTheIdleLoop) {
  GameData::getInstance()->setTutoStep(0);
  NaviLayer* navi = showTutorial(0);
  engine::Timeline* timeline = navi->getTimeline();
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(timeline->getCurrentAnimation(), "animation0");
  EXPECT_FALSE(timeline->isLooping());
  // "inEnd" sits on the entrance's last frame: half a second at 60 frames per second.
  h.advance(0.4);
  EXPECT_EQ(timeline->getCurrentAnimation(), "animation0");
  h.advance(0.2);
  EXPECT_EQ(timeline->getCurrentAnimation(), "animation1");
  EXPECT_TRUE(timeline->isLooping());
  EXPECT_TRUE(timeline->isPlaying());
  h.advance(3);
  EXPECT_EQ(timeline->getCurrentAnimation(), "animation1");
  EXPECT_TRUE(timeline->isPlaying());
}

TEST_F(NaviLayerTest, AtLaterStepsTheIdleLoopPlaysAtOnce) {
  for (int step : {1, 3, 8, 14}) {
    SCOPED_TRACE(step);
    GameData::getInstance()->setTutoStep(step);
    NaviLayer* navi = show({"page"});
    ASSERT_NE(navi->getTimeline(), nullptr);
    EXPECT_EQ(navi->getTimeline()->getCurrentAnimation(), "animation1");
    EXPECT_TRUE(navi->getTimeline()->isLooping());
    h.advance(1.5);
    EXPECT_EQ(navi->getTimeline()->getCurrentAnimation(), "animation1");
    navi->removeFromParent();
    h.tick();
  }
}

TEST_F(NaviLayerTest, OnlyInEndStartsTheIdleLoop) {
  GameData::getInstance()->setTutoStep(0);
  NaviLayer* navi = show({"page"});
  navi->onFrameEvent("close");
  EXPECT_EQ(navi->getTimeline()->getCurrentAnimation(), "animation0");
  navi->onFrameEvent("inEnd");
  EXPECT_EQ(navi->getTimeline()->getCurrentAnimation(), "animation1");
  EXPECT_TRUE(navi->getTimeline()->isLooping());
}

// The entrance does not hold input back: a touch during it already turns the page.
TEST_F(NaviLayerTest, TouchesTurnPagesDuringTheEntrance) {
  GameData::getInstance()->setTutoStep(0);
  NaviLayer* navi = show({"second", "first"});
  tap();
  EXPECT_EQ(navi->getTimeline()->getCurrentAnimation(), "animation0");
  EXPECT_EQ(shown(navi), "second");
}

TEST_F(NaviLayerTest, StandsAtTheBottomCentreWithCharacterAndBubbleOnScreen) {
  NaviLayer* navi = show({"page"});
  h.advance(1);
  EXPECT_EQ(navi->getRootNode()->getPosition(), engine::Vec2(visible().width / 2, 0));
  const engine::Rect screenRect({0, 0}, visible());
  for (const char* path : {"Sprite_Navi", "Sprite_Navi/Sprite_Win"}) {
    engine::Node* node = navi->getRootNode()->findByPath(path);
    ASSERT_NE(node, nullptr) << path;
    const engine::Size s = node->getContentSize();
    for (engine::Vec2 corner : {engine::Vec2(0, 0), engine::Vec2(s.width, s.height)})
      EXPECT_TRUE(screenRect.containsPoint(node->convertToWorldSpace(corner))) << path;
  }
}

// Every page of every tutorial text fits inside the bubble's box (above its tail), measured with
// the real font.
TEST_F(NaviLayerTest, EveryPageFitsTheBubble) {
  NaviLayer* navi = show({});
  engine::Node* bubble = navi->getRootNode()->findByPath("Sprite_Navi/Sprite_Win");
  engine::Text* label = text(navi);
  ASSERT_NE(bubble, nullptr);
  ASSERT_NE(label, nullptr);
  ASSERT_TRUE(label->hasFont());
  const engine::Size b = bubble->getContentSize();
  // The rounded box of the bubble picture, without its outline, corners and tail.
  const engine::Rect box(20, 55, b.width - 40, b.height - 70);
  for (int number = 0; number <= 13; ++number) {
    for (const std::string& page : ResourcesManager::sharedManager()->getTutoTextList(number)) {
      label->setString(page);
      const engine::Rect r = label->getBoundingBox();
      SCOPED_TRACE(page);
      EXPECT_GT(r.size.width, 0);
      EXPECT_GE(r.minX(), box.minX());
      EXPECT_LE(r.maxX(), box.maxX());
      EXPECT_GE(r.minY(), box.minY());
      EXPECT_LE(r.maxY(), box.maxY());
    }
  }
}

// A guide closed by its back button reports like one closed at its last page: the tutorial step it
// belongs to must not be left waiting.
TEST_F(NaviLayerTest, BackButtonSoundsAndClosesLikeTheLastPage) {
  RecordingNaviDelegate delegate;
  NaviLayer* navi = showTutorial(12, &delegate);
  auto* back = navi->getRootNode()->find<engine::Button>("Sprite_Navi/Button_Back");
  ASSERT_NE(back, nullptr);
  back->setVisible(true);
  sound->clearPlays();
  h.touch(h.centreOf(back));
  EXPECT_FALSE(onScreen());
  EXPECT_EQ(delegate.closes, 1);
  ASSERT_EQ(sound->plays().size(), 1u);
  EXPECT_EQ(sound->plays()[0].path, "sounds/se/01.mp3");
}

// The layout keeps the back button hidden, so a touch where it would be turns the page instead.
TEST_F(NaviLayerTest, HiddenBackButtonTakesNoTouch) {
  NaviLayer* navi = show({"second", "first"});
  engine::Node* back = navi->getRootNode()->findByPath("Sprite_Navi/Button_Back");
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->isVisible());
  h.touch(h.centreOf(back));
  EXPECT_TRUE(onScreen());
  EXPECT_EQ(shown(navi), "second");
}

TEST_F(NaviLayerTest, ShowBackButtonIsKept) {
  NaviLayer* navi = NaviLayer::create();
  EXPECT_FALSE(navi->getShowBackButton());
  navi->setShowBackButton(true);
  EXPECT_TRUE(navi->getShowBackButton());
  h.scene()->addChild(navi);
  h.tick();
}

// The close report may remove the screen that holds the guide; the guide still finishes safely.
TEST_F(NaviLayerTest, DelegateMayRemoveTheScreenHoldingTheGuide) {
  struct Teardown : NaviLayerDelegate {
    engine::Node* host = nullptr;
    int closes = 0;
    void naviLayerClose() override {
      ++closes;
      host->removeFromParent();
    }
  } delegate;
  bool hostGone = false;
  WatchedLayer* host = WatchedLayer::create(&hostGone);
  h.scene()->addChild(host);
  delegate.host = host;
  NaviLayer* navi = NaviLayer::create();
  navi->setDelegate(&delegate);
  navi->setNaviText({"only"});
  host->addChild(navi);
  h.tick();
  tap();
  h.tick();
  EXPECT_EQ(delegate.closes, 1);
  EXPECT_FALSE(onScreen());
  EXPECT_TRUE(hostGone);
}

TEST_F(NaviLayerTest, LeavingRemovesItsListener) {
  auto& touches = engine::Director::instance().getTouchDispatcher();
  const std::size_t before = touches.listenerCount();
  NaviLayer* navi = show({"page"});
  EXPECT_EQ(touches.listenerCount(), before + 2);  // its own and the back button's
  navi->removeFromParent();
  h.tick();
  EXPECT_EQ(touches.listenerCount(), before);
}

// A screen names the area each page talks about: the guide stands clear of it (moving up, down or,
// where no band is tall enough, shrinking), the last area holds for later pages, and a guide
// without areas keeps its usual place at the bottom.
TEST_F(NaviLayerTest, EachPageStandsClearOfTheAreaItTalksAbout) {
  NaviLayer* usual = show({"x"});
  const engine::Rect usualBox = usual->getGuideBox();
  EXPECT_NEAR(usualBox.minY(), 180, 0.5f);
  usual->removeFromParent();

  const engine::Rect areas[] = {
      {0, 300, 640, 100},  // over the bubble: the guide goes up
      {0, 700, 640, 100},  // above the bubble: the guide stays at the bottom
      {0, 380, 640, 150},  // a middle band too narrow above and below: a smaller guide
  };
  NaviLayer* navi = NaviLayer::create();
  navi->setNaviText({"4", "3", "2", "1"});
  navi->setPageAreas({areas[0], areas[1], areas[2]});
  h.scene()->addChild(navi);
  h.tick();
  for (int page = 0; page < 4; ++page) {
    SCOPED_TRACE(page);
    const engine::Rect area = areas[std::min(page, 2)], box = navi->getGuideBox();
    EXPECT_FALSE(box.intersectsRect(area)) << box.minY() << " to " << box.maxY();
    EXPECT_GE(box.minY(), 0);
    EXPECT_LE(box.maxY(), visible().height);
    if (page == 1) {
      EXPECT_EQ(box, usualBox);
    }
    if (page >= 2) {
      EXPECT_LT(box.size.height, usualBox.size.height);
    }
    h.touch(engine::Vec2(320, 100));
  }
}

}  // namespace

namespace {

// The guide tries the place below the header before the whole screen: an area that leaves room
// above it only up to 4 points into the header puts the guide just under the header (still clear
// of the area), not over the header's lower edge.
TEST_F(NaviLayerTest, AGuideMovedUpTriesBelowTheHeaderFirst) {
  constexpr float kHeaderHeight = 110, kIntoHeader = 4, kGap = 8;
  NaviLayer* usual = show({"x"});
  const float guideHeight = usual->getGuideBox().size.height;
  usual->removeFromParent();
  const float H = visible().height;
  const float areaTop = H - kHeaderHeight + kIntoHeader - kGap - guideHeight;
  const engine::Rect area(0, areaTop - 50, 640, 50);
  NaviLayer* navi = NaviLayer::create();
  navi->setNaviText({"1"});
  navi->setPageAreas({area});
  h.scene()->addChild(navi);
  h.tick();
  const engine::Rect box = navi->getGuideBox();
  EXPECT_FALSE(box.intersectsRect(area)) << box.minY() << " to " << box.maxY();
  EXPECT_LE(box.maxY(), H - kHeaderHeight + 0.01f) << "the guide reaches into the header";
  EXPECT_NEAR(box.size.height, guideHeight, 0.5f) << "at full size";
}

}  // namespace
