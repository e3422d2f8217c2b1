// The collection book: which kind each slot shows, the completion rate, discovered and unknown
// slots, the seed picture, recycled pages, the detail it opens, the modal cover and the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/GameData.h"
#include "engine/button.h"
#include "engine/layout.h"
#include "engine/table_view.h"
#include "panels/BookLayer.h"
#include "panels/UnitDetailLayer.h"
#include "panels/game_panel_fixture.h"
#include "support/source_dir.h"

namespace {

// Checks the book against three sources: GameData's book, which maps a kind to its harvest count,
// the unit data and the seed list. Pages are examined in two ways. A free page made from the
// layout can be filled by setData for whatever index a test needs, while the pages inside the
// table are created and reused by the table as it scrolls. Most tests fill the map first, then
// open the book and read the texts, pictures and visibility of its slots.
struct RecordingBookDelegate : BookLayerDelegate {
  void bookLayerClose() override {
    ++closes;
    if (book) stillOnScreen = book->getParent() != nullptr;
  }
  int closes = 0;
  BookLayer* book = nullptr;
  bool stillOnScreen = false;
};

// A seed list in which unit kind 12 grows from the seed kinds 7 and 3 (listed in that order), and
// one entry without kinds.
const char* const kSeedList = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>7</key><dict><key>growType</key><array><integer>30</integer><integer>12</integer></array></dict>
  <key>3</key><dict><key>growType</key><array><integer>12</integer></array></dict>
  <key>4</key><dict><key>name</key><string>no kinds</string></dict>
  <key>x</key><dict><key>growType</key><array><integer>12</integer></array></dict>
</dict></plist>)";

class BookLayerTest : public GamePanelTest {
 protected:
  BookLayer* open(BookLayerDelegate* delegate = nullptr) {
    BookLayer* book = BookLayer::create();
    EXPECT_NE(book, nullptr);
    EXPECT_NE(book->getRootNode(), nullptr);
    book->setDelegate(delegate);
    h.scene()->addChild(book);
    // One frame runs with the book in the scene before a test reads its pages or touches it.
    h.tick();
    return book;
  }

  // A page of the book's own layout, outside any table.
  engine::Node* freshPage() {
    engine::Node* page = engine::LayoutReader::createNode("csb2/book/UnitNode.csb");
    EXPECT_NE(page, nullptr);
    // The page has no parent that would keep it alive, so the fixture holds a reference until the
    // test ends.
    pages.emplace_back(page);
    return page;
  }

  // Slots count from 1 to 9 within a page, while page indexes count from 0.
  static engine::Node* slot(engine::Node* page, int i) {
    engine::Node* n = page->findByPath("Sprite_Win/Node_" + std::to_string(i));
    EXPECT_NE(n, nullptr) << i;
    return n;
  }

  // The result is null while the table has no cell for the index, so a test has to scroll to a
  // page before asking for it.
  static engine::Node* visiblePage(BookLayer* book, long index) {
    engine::TableViewCell* cell = book->getTableView()->cellAtIndex(index);
    return cell ? cell->getChildByTag(BookLayer::kPageTag) : nullptr;
  }

  std::vector<engine::RefPtr<engine::Node>> pages;
};

// The book's slots run over its pages: every unit kind in order, then hidden slots up to the last
// slot of the last page, which shows the withered kind.
constexpr int kLastSlot = BookLayer::kPages * BookLayer::kSlotsPerPage;

TEST_F(BookLayerTest, SlotsShowEveryUnitKindThenHideTheRestAndEndWithTheWitheredKind) {
  ASSERT_GT(kLastSlot, content::kUnitKinds) << "the withered kind needs a slot after every unit kind";
  ASSERT_LE(kLastSlot - BookLayer::kSlotsPerPage, content::kUnitKinds) << "no page without a unit kind";
  struct Case {
    int slot, kind;
  };
  std::vector<Case> cases = {{0, 0},
                             {1, 1},
                             {BookLayer::kSlotsPerPage, BookLayer::kSlotsPerPage},
                             {BookLayer::kSlotsPerPage + 1, BookLayer::kSlotsPerPage + 1},
                             {content::kUnitKinds, content::kUnitKinds},
                             {kLastSlot, content::kWitheredKind},
                             {kLastSlot + 1, 0}};
  for (int hidden = content::kUnitKinds + 1; hidden < kLastSlot; ++hidden) cases.push_back({hidden, 0});
  for (const Case& c : cases) EXPECT_EQ(BookLayer::unitKindOfSlot(c.slot), c.kind) << "slot " << c.slot;
}

TEST_F(BookLayerTest, TheLastPageShowsTheLastKindsHidesTheRestAndShowsTheWitheredKind) {
  BookLayer* book = open();
  engine::Node* page = freshPage();
  book->setData(page, BookLayer::kPages - 1);
  for (int i = 1; i <= BookLayer::kSlotsPerPage; ++i) {
    const int s = (BookLayer::kPages - 1) * BookLayer::kSlotsPerPage + i;
    SCOPED_TRACE("slot " + std::to_string(s));
    const bool withered = s == kLastSlot;
    EXPECT_EQ(slot(page, i)->isVisible(), s <= content::kUnitKinds || withered);
    EXPECT_EQ(textAt(slot(page, i), "Text_No"),
              "No," + std::to_string(withered ? content::kWitheredKind : s));
  }
  // The first page begins with kind 1.
  book->setData(page, 0);
  EXPECT_EQ(textAt(slot(page, 1), "Text_No"), "No,1");
  EXPECT_EQ(textAt(slot(page, BookLayer::kSlotsPerPage), "Text_No"),
            "No," + std::to_string(BookLayer::kSlotsPerPage));
  EXPECT_TRUE(slot(page, BookLayer::kSlotsPerPage)->isVisible());
}

// The rate counts kinds harvested at least once (the withered kind among them) and truncates:
// one entry short of the whole book is never shown as 100 %.
TEST_F(BookLayerTest, CompletionRateTruncatesAndCountsOnlyHarvestedKinds) {
  constexpr int total = content::kBookEntries;
  const std::string of = "/" + std::to_string(total);
  struct Case {
    int discovered;
    int zeroEntries;
  };
  const Case cases[] = {{0, 0}, {total / 2 + 1, 0}, {1, 3}, {total - 1, 0}, {total, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.discovered);
    auto& bookData = GameData::getInstance()->book;
    bookData.clear();
    for (int k = 1; k <= c.discovered; ++k) bookData[k == total ? content::kWitheredKind : k] = 2;
    for (int k = 0; k < c.zeroEntries; ++k) bookData[c.discovered + 1 + k] = 0;
    BookLayer* book = open();
    const int percent = 100 * c.discovered / total;  // integer division: truncated
    if (c.discovered < total) {
      EXPECT_LT(percent, 100);
    }
    EXPECT_EQ(textAt(book->getRootNode(), "Sprite_Bg/Sprite_Comp/Text_Comp_Per"),
              "コンプ率" + std::to_string(percent) + "%");
    EXPECT_EQ(textAt(book->getRootNode(), "Sprite_Bg/Sprite_Comp/Text_Comp_Num"),
              std::to_string(c.discovered) + of);
    book->removeFromParent();
    h.tick();
  }
}

TEST_F(BookLayerTest, UnknownKindsShowQuestionMarksAndTheBlankPictureAndOnlySound) {
  // One known kind on the page shows that the slots beside it are still judged one by one.
  GameData::getInstance()->book[2] = 1;
  BookLayer* book = open();
  engine::Node* page = visiblePage(book, 0);
  ASSERT_NE(page, nullptr);
  for (int i : {1, 3, 9}) {
    SCOPED_TRACE(i);
    engine::Node* s = slot(page, i);
    EXPECT_EQ(textAt(s, "Text_Name"), "?????");
    EXPECT_EQ(textAt(s, "Text_Num"), "0回");
    EXPECT_EQ(textAt(s, "Text_Price"), "???");
    EXPECT_FALSE(s->getChildByName("Sprite_Seed")->isVisible());
    EXPECT_TRUE(buttonShows(s->getChildByName("Button_Unit"), "csb2/book/non_obj.png"));
  }
  // Earlier sounds are dropped, so the comparison below covers the whole list and would also catch
  // a second sound.
  sound->clearPlays();
  h.touch(h.centreOf(slot(page, 1)->getChildByName("Button_Unit")));
  EXPECT_EQ(playedPaths(), std::vector<std::string>{"sounds/se/02.mp3"});
  EXPECT_EQ(h.find("UnitDetailNode"), nullptr);
}

// A kind counts as found in the slots as soon as the book has an entry, even with count 0.
TEST_F(BookLayerTest, DiscoveredKindsShowNameCountPriceSeedAndPicture) {
  auto& bookData = GameData::getInstance()->book;
  bookData[7] = 3;
  // The completion rate treats such an entry differently: there a count of 0 does not make the
  // kind found.
  bookData[8] = 0;
  BookLayer* book = open();
  engine::Node* page = visiblePage(book, 0);
  ASSERT_NE(page, nullptr);
  // The expected name and price come from the unit data, so editing that data does not break the
  // test.
  TumbitUnit* seven = TumbitUnit::create();
  seven->setDataFromPlist(7);
  engine::Node* s7 = slot(page, 7);
  EXPECT_EQ(textAt(s7, "Text_Name"), seven->getUnitName());
  EXPECT_EQ(textAt(s7, "Text_Num"), "3回");
  EXPECT_EQ(textAt(s7, "Text_Price"), std::to_string(seven->getUnitPrice()));
  EXPECT_TRUE(buttonShows(s7->getChildByName("Button_Unit"), "csb2/obj/s/07.png"));
  // Kind 7 grows from seed kind 2 in the project's seed list.
  EXPECT_TRUE(s7->getChildByName("Sprite_Seed")->isVisible());
  EXPECT_TRUE(spriteShows(s7->getChildByName("Sprite_Seed"), "csb2/seed/seed_02.png"));
  EXPECT_EQ(textAt(slot(page, 8), "Text_Num"), "0回");
  EXPECT_NE(textAt(slot(page, 8), "Text_Name"), "?????");
}

TEST_F(BookLayerTest, AKindShowsThePictureOfItsSmallestSeed) {
  // The replacement is in place before the book is opened, so the book cannot have read the
  // project's own list.
  overrideContent("data2/seed.plist", kSeedList);
  GameData::getInstance()->book[12] = 1;
  BookLayer* book = open();
  // The result is sorted although the list names 7 before 3. The entry without growType adds
  // nothing, and neither does the key "x", which is not a number even though its entry lists kind
  // 12.
  EXPECT_EQ(book->getSeedIdByUnitId(12), (std::vector<int>{3, 7}));
  EXPECT_EQ(book->getSeedIdByUnitId(30), (std::vector<int>{7}));
  EXPECT_TRUE(book->getSeedIdByUnitId(99).empty());
  engine::Node* page = freshPage();
  book->setData(page, 1);  // kind 12 is slot 3 of the second page
  EXPECT_TRUE(spriteShows(slot(page, 3)->getChildByName("Sprite_Seed"), "csb2/seed/seed_03.png"));
}

// A page handed out again for the last page must not keep the seed of the kind it showed before
// in the withered kind's slot: no seed grows the withered kind.
TEST_F(BookLayerTest, TheWitheredKindShowsNoSeedOnARefilledPage) {
  constexpr int last = BookLayer::kSlotsPerPage;  // the withered kind's slot on the last page
  auto& bookData = GameData::getInstance()->book;
  bookData[last] = 1;  // the same slot on the first page
  bookData[content::kWitheredKind] = 4;
  BookLayer* book = open();
  engine::Node* page = freshPage();
  book->setData(page, 0);
  ASSERT_TRUE(slot(page, last)->getChildByName("Sprite_Seed")->isVisible());
  book->setData(page, BookLayer::kPages - 1);
  const std::string withered = std::to_string(content::kWitheredKind);
  EXPECT_EQ(textAt(slot(page, last), "Text_No"), "No," + withered);
  EXPECT_EQ(textAt(slot(page, last), "Text_Num"), "4回");
  EXPECT_TRUE(
      buttonShows(slot(page, last)->getChildByName("Button_Unit"), "csb2/obj/s/" + withered + ".png"));
  EXPECT_FALSE(slot(page, last)->getChildByName("Sprite_Seed")->isVisible());
}

// The pages as wide as the screen; scrolled to the end, the pages are recycled and refilled.
TEST_F(BookLayerTest, RecycledPagesAreRefilledForTheirNewIndex) {
  constexpr long lastPage = BookLayer::kPages - 1;
  constexpr int known = lastPage * BookLayer::kSlotsPerPage + 1;  // the last page's first kind
  GameData::getInstance()->book[known] = 2;
  BookLayer* book = open();
  engine::TableView* table = book->getTableView();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(book->numberOfCells(table), BookLayer::kPages);
  EXPECT_EQ(book->cellSizeForIndex(table, 0).width, visible().width);
  EXPECT_EQ(book->cellSizeForIndex(table, 0).height, book->getRootNode()->findByPath("Sprite_Bg/Sprite_Wall")->getContentSize().height);
  std::vector<engine::Node*> seen;
  for (long p = 0; p <= lastPage; ++p) {
    table->setContentOffset({-visible().width * float(p), 0});
    engine::Node* page = visiblePage(book, p);
    ASSERT_NE(page, nullptr) << p;
    EXPECT_EQ(textAt(slot(page, 1), "Text_No"), "No," + std::to_string(p * BookLayer::kSlotsPerPage + 1))
        << p;
    if (std::find(seen.begin(), seen.end(), page) == seen.end()) seen.push_back(page);
  }
  EXPECT_LE(seen.size(), 3u);  // pages were handed out again
  engine::Node* last = visiblePage(book, lastPage);
  EXPECT_EQ(textAt(slot(last, 1), "Text_Name"), [] {
    TumbitUnit* u = TumbitUnit::create();
    u->setDataFromPlist(known);
    return u->getUnitName();
  }());
  EXPECT_EQ(textAt(slot(last, BookLayer::kSlotsPerPage), "Text_Name"), "?????")
      << "the withered kind, not found yet";
}

// A drag of a page's width turns exactly one page and settles with the page in place.
TEST_F(BookLayerTest, DraggingTurnsOnePage) {
  BookLayer* book = open();
  engine::TableView* table = book->getTableView();
  const engine::Vec2 middle = h.centreOf(table);
  h.drag(middle + engine::Vec2(120, 0), middle - engine::Vec2(120, 0), 0.3);
  // The page has to settle before its offset is compared with exactly one screen width.
  h.advance(0.5);
  EXPECT_EQ(table->currentPage(), 1);
  EXPECT_FLOAT_EQ(table->getContentOffset().x, -visible().width);
  // The way back is a shorter drag, 200 instead of 240, and still turns a page.
  h.drag(middle - engine::Vec2(100, 0), middle + engine::Vec2(100, 0), 0.3);
  h.advance(0.5);
  EXPECT_EQ(table->currentPage(), 0);
}

TEST_F(BookLayerTest, ADiscoveredPictureOpensItsDetailOverTheBook) {
  GameData::getInstance()->book[4] = 1;
  BookLayer* book = open();
  engine::Node* page = visiblePage(book, 0);
  sound->clearPlays();
  h.touch(h.centreOf(slot(page, 4)->getChildByName("Button_Unit")));
  h.tick();
  // Only the first sound is fixed here, so a sound played by the opening detail would not fail the
  // test.
  EXPECT_EQ(playedPaths().front(), "sounds/se/01.mp3");
  UnitDetailLayer* detail = nullptr;
  for (const auto& child : book->getChildren())
    if (auto* d = dynamic_cast<UnitDetailLayer*>(child.get())) detail = d;
  ASSERT_NE(detail, nullptr);
  // A second unit loaded from the same data supplies the values that the book should have passed
  // on to the detail.
  TumbitUnit* four = TumbitUnit::create();
  four->setDataFromPlist(4);
  EXPECT_EQ(detail->getUnitNo(), 4);
  EXPECT_EQ(detail->getUnitName(), four->getUnitName());
  EXPECT_EQ(detail->getUnitExplain(), four->getUnitExplain());
  EXPECT_EQ(detail->getPrice(), four->getUnitPrice());
}

TEST_F(BookLayerTest, CoversTheScreenAndSwallowsEveryTouch) {
  BookLayer* book = open();
  // The cover is expected as the book's first child; the cast gives null if something else stands
  // there.
  auto* cover = dynamic_cast<engine::ColorLayer*>(book->getChildren().front().get());
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->getOpacity(), 127);
  EXPECT_EQ(cover->getContentSize(), visible());
  // The middle point is the centre of the screen's own button, which would react if the touch got
  // through. The other two lie close to opposite corners, where only the cover can stop them.
  for (engine::Vec2 p : {engine::Vec2(5, 5), h.centreOf(screenButton), engine::Vec2(visible().width - 5, visible().height - 5)})
    h.touch(p);
  EXPECT_EQ(screenHeard(), 0);
}

TEST_F(BookLayerTest, CloseTellsTheDelegateThenRemovesTheBook) {
  RecordingBookDelegate delegate;
  BookLayer* book = open(&delegate);
  delegate.book = book;
  sound->clearPlays();
  h.touch("BookNode/Sprite_Bg/Button_Close");
  EXPECT_EQ(delegate.closes, 1);
  EXPECT_TRUE(delegate.stillOnScreen);
  EXPECT_EQ(h.find("BookNode"), nullptr);
  EXPECT_EQ(playedPaths(), std::vector<std::string>{"sounds/se/02.mp3"});
  // The button under the book works again, which shows that the cover went away together with the
  // book.
  h.touch(h.centreOf(screenButton));
  EXPECT_EQ(screenButtonClicks, 1);
}

TEST_F(BookLayerTest, CloseWithoutDelegateStillRemovesTheBook) {
  open();
  h.touch("BookNode/Sprite_Bg/Button_Close");
  EXPECT_EQ(h.find("BookNode"), nullptr);
}

// The window fits every screen from 3:4 to 9:19.5: on screen whole, and never enlarged.
TEST(BookLayerFitTest, TheWindowFitsEveryScreenHeight) {
  for (engine::Size frame : {engine::Size(768, 1024), engine::Size(640, 960), engine::Size(720, 1280), engine::Size(1080, 2340)}) {
    SCOPED_TRACE(frame.height);
    velmora::testing::EngineHarness h(frame);
    engine::Files::instance().setSearchPaths(
        {VELMORA_CONTENT_OUT, velmora::testing::sourceDir() + "/content"});
    GameData::getInstance()->book.clear();
    engine::Scene* scene = engine::Scene::create();
    h.runScene(scene);
    BookLayer* book = BookLayer::create();
    scene->addChild(book);
    h.tick();
    engine::Node* bg = book->getRootNode()->getChildByName("Sprite_Bg");
    const engine::Vec2 low = bg->convertToWorldSpace({0, 0});
    const engine::Vec2 high = bg->convertToWorldSpace({bg->getContentSize().width, bg->getContentSize().height});
    const engine::Size v = engine::Director::instance().getVisibleSize();
    EXPECT_GE(low.y, 0);
    EXPECT_LE(high.y, v.height);
    EXPECT_GE(low.x, 0);
    EXPECT_LE(high.x, v.width);
    EXPECT_LE(book->getRootNode()->getScale(), 1.0f);
  }
}

}  // namespace
