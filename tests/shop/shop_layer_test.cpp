// The furniture shop: the offers of each type, the tabs, buying with its checks, what a purchase
// hands to the game state and the save file, the list's click window, the modal cover and the
// close report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/GameData.h"
#include "engine/button.h"
#include "engine/jni.h"
#include "engine/label.h"
#include "engine/plist.h"
#include "engine/table_view.h"
#include "panels/game_panel_fixture.h"
#include "shop/ShopLayer.h"
#include "support/source_dir.h"

namespace {

struct RecordingShopDelegate : ShopLayerDelegate {
  void shopLayerClose() override {
    ++closes;
    if (shop) stillOnScreen = shop->getParent() != nullptr;
  }
  int closes = 0;
  ShopLayer* shop = nullptr;
  bool stillOnScreen = false;
};

// A furniture list with a type outside 1 ... 5, a key that is no number and two chests.
const char* const kFurnitureList = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>21</key><dict><key>name</key><string>start chest</string><key>type</key><integer>3</integer><key>price</key><integer>0</integer></dict>
  <key>24</key><dict><key>name</key><string>b chest</string><key>type</key><integer>3</integer><key>price</key><integer>50</integer></dict>
  <key>22</key><dict><key>name</key><string>a chest</string><key>type</key><integer>3</integer><key>price</key><integer>70</integer></dict>
  <key>60</key><dict><key>name</key><string>odd</string><key>type</key><integer>6</integer><key>price</key><integer>1</integer></dict>
  <key>x</key><dict><key>name</key><string>bad key</string><key>type</key><integer>3</integer><key>price</key><integer>1</integer></dict>
</dict></plist>)";

std::vector<int> ids(const std::vector<ShopLayer::Funiture>& offers) {
  std::vector<int> result;
  for (const auto& f : offers) result.push_back(f.id);
  return result;
}

class ShopLayerTest : public GamePanelTest {
 protected:
  ShopLayer* open(ShopLayerDelegate* delegate = nullptr) {
    ShopLayer* shop = ShopLayer::create();
    EXPECT_NE(shop->getRootNode(), nullptr);
    shop->setDelegate(delegate);
    h.scene()->addChild(shop);
    h.tick();
    return shop;
  }

  // The row showing offer `index` of the selected type, while it is in the list.
  static engine::Node* row(ShopLayer* shop, long index) {
    engine::TableViewCell* cell = shop->getTableView()->cellAtIndex(index);
    return cell ? cell->getChildByTag(ShopLayer::kRowTag) : nullptr;
  }
  void touchBuy(ShopLayer* shop, long index) {
    engine::Node* r = row(shop, index);
    ASSERT_NE(r, nullptr) << index;
    h.touch(h.centreOf(r->findByPath("Sprite_Win/Button_Buy")));
  }
  static bool owns(int type, int id) {
    const auto& owned = GameData::getInstance()->furniture[type];
    return std::find(owned.begin(), owned.end(), id) != owned.end();
  }
};

// The ids of the shipped furniture table's pieces of `type` that cost something, in id order: a new
// game owns the free starting piece of each type, so these are what its shop offers.
std::vector<int> shippedPiecesForSale(int type) {
  const engine::PlistResult table =
      engine::readPlistFile(velmora::testing::sourceDir() + "/content/data2/furniture.plist");
  EXPECT_TRUE(table.ok());
  std::vector<int> result;
  for (const auto& [key, entry] : table.root.asDict())
    if (entry["type"].asInt() == type && entry["price"].asInt() > 0) result.push_back(std::stoi(key));
  std::sort(result.begin(), result.end());
  return result;
}

TEST_F(ShopLayerTest, OffersAreTheUnownedPiecesOfEachTypeInIdOrder) {
  ShopLayer* shop = open();
  for (int type = 1; type <= 5; ++type) {
    SCOPED_TRACE(type);
    const std::vector<ShopLayer::Funiture> offers = shop->getFurnitureList(type);
    ASSERT_FALSE(offers.empty());
    EXPECT_TRUE(std::is_sorted(offers.begin(), offers.end()));
    // The starting pieces 1, 11, 21, 31 and 41 are owned and never offered.
    EXPECT_EQ(offers.front().id, (type - 1) * 10 + 2);
    EXPECT_EQ(ids(offers), shippedPiecesForSale(type));
    EXPECT_EQ(ids(shop->offersOf(type)), ids(offers));
  }
  // A piece bought is no longer offered; the others keep their order.
  std::vector<int> floors = shippedPiecesForSale(1);
  ASSERT_GE(floors.size(), 2u);
  const int bought = floors[1];
  GameData::getInstance()->addFurniture(1, bought);
  floors.erase(floors.begin() + 1);
  EXPECT_EQ(ids(shop->getFurnitureList(1)), floors);
}

TEST_F(ShopLayerTest, OddEntriesOfTheFurnitureListAreNeverOffered) {
  overrideContent("data2/furniture.plist", kFurnitureList);
  GameData::getInstance()->addFurniture(3, 99);  // owned but not in the list: simply not offered
  ShopLayer* shop = open();
  const auto chests = shop->getFurnitureList(3);
  EXPECT_EQ(ids(chests), (std::vector<int>{22, 24}));
  EXPECT_EQ(chests[0].name, "a chest");
  EXPECT_EQ(chests[0].price, 70);
  for (int type = 1; type <= 5; ++type) {
    const auto offered = ids(shop->offersOf(type));
    EXPECT_EQ(std::count(offered.begin(), offered.end(), 60), 0) << type;
  }
}

TEST_F(ShopLayerTest, OffersSortByIdThenName) {
  ShopLayer::Funiture a{5, "b", 1}, b{5, "c", 0}, c{6, "a", 0};
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b < c);
  EXPECT_FALSE(b < a);
}

TEST_F(ShopLayerTest, RowsShowPictureNameAndPriceOfTheSelectedType) {
  ShopLayer* shop = open();
  EXPECT_EQ(shop->getFurnitureType(), 1);
  EXPECT_EQ(shop->numberOfCells(shop->getTableView()), long(shop->offersOf(1).size()));
  engine::Node* first = row(shop, 0);
  ASSERT_NE(first, nullptr);
  const ShopLayer::Funiture offer = shop->offersOf(1)[0];
  EXPECT_TRUE(spriteShows(first->getChildByName("Sprite_Icon"), "csb2/room_obj/s/02.png"));
  EXPECT_EQ(textAt(first, "Sprite_Win/Text_Coin"), offer.name);
  EXPECT_EQ(textAt(first, "Sprite_Win/Text_Price"), std::to_string(offer.price));
  EXPECT_EQ(shop->cellSizeForIndex(shop->getTableView(), 0).height, 120);
}

TEST_F(ShopLayerTest, TabsSwitchTheTypeAndLightTheirPicture) {
  ShopLayer* shop = open();
  const char* tabs[5] = {"Button_Floor", "Button_Wall", "Button_Chest", "Button_Attachment", "Button_Table"};
  const char* words[5] = {"floor", "wall", "box", "goods", "table"};
  for (int type = 1; type <= 5; ++type) {
    SCOPED_TRACE(type);
    sound->clearPlays();
    h.touch(std::string("ShopNode/") + tabs[type - 1]);
    h.tick();
    EXPECT_TRUE(sound->plays().empty());
    EXPECT_EQ(shop->getFurnitureType(), type);
    EXPECT_EQ(textAt(row(shop, 0), "Sprite_Win/Text_Coin"), shop->offersOf(type)[0].name);
    for (int t = 1; t <= 5; ++t)
      EXPECT_TRUE(buttonShows(shop->getRootNode()->getChildByName(tabs[t - 1]),
                              std::string("csb2/shop/shoptab_") + words[t - 1] + (t == type ? "_on.png" : "_off.png")))
          << t;
  }
  EXPECT_TRUE(buttonShows(shop->getRootNode()->findByPath("Sprite_Win/Button_Buy_Furniture"), "csb2/shop/furniture_tab_on.png"));
}

TEST_F(ShopLayerTest, TheFurnitureTabBuildsTheListAgain) {
  ShopLayer* shop = open();
  shop->getTableView()->setUserValue(7);  // marks the first list
  sound->clearPlays();
  h.touch("ShopNode/Sprite_Win/Button_Buy_Furniture");
  EXPECT_EQ(playedPaths(), std::vector<std::string>{"sounds/se/01.mp3"});
  engine::Node* win = shop->getRootNode()->getChildByName("Sprite_Win");
  ASSERT_NE(win->getChildByTag(ShopLayer::kTableTag), nullptr);
  EXPECT_NE(shop->getTableView()->getUserValue(), 7);
  EXPECT_EQ(win->getChildByTag(ShopLayer::kTableTag), shop->getTableView());
  int tables = 0;
  for (const auto& child : win->getChildren()) tables += dynamic_cast<engine::TableView*>(child.get()) != nullptr;
  EXPECT_EQ(tables, 1);
  EXPECT_EQ(shop->getTableView()->getViewSize().height, win->getContentSize().height - 140);
}

TEST_F(ShopLayerTest, TooFewCoinsOnlySoundsTheRefusal) {
  GameData* data = GameData::getInstance();
  ShopLayer* shop = open();
  const ShopLayer::Funiture offer = shop->offersOf(1)[0];
  data->setCoin(offer.price - 1);
  sound->clearPlays();
  touchBuy(shop, 0);
  EXPECT_EQ(playedPaths(), std::vector<std::string>{"sounds/se/02.mp3"});
  EXPECT_EQ(data->getCoin(), offer.price - 1);
  EXPECT_FALSE(owns(1, offer.id));
  EXPECT_EQ(ids(shop->offersOf(1)).front(), offer.id);
}

// With exactly the price the piece is bought, 0 coins remain, the piece leaves the list and comes
// last among the owned pieces of its type, where the house's furniture panel lists it.
TEST_F(ShopLayerTest, ExactlyThePriceBuysThePiece) {
  GameData* data = GameData::getInstance();
  ShopLayer* shop = open();
  h.touch("ShopNode/Button_Chest");
  const ShopLayer::Funiture offer = shop->offersOf(3)[1];
  data->setCoin(offer.price);
  sound->clearPlays();
  touchBuy(shop, 1);
  EXPECT_EQ(playedPaths(), std::vector<std::string>{"sounds/se/07.mp3"});
  EXPECT_EQ(data->getCoin(), 0);
  h.tick();
  EXPECT_EQ(textAt(shop->getRootNode(), "Sprite_Win/Text_Have"), "0");
  EXPECT_EQ(data->furniture[3].back(), offer.id);
  EXPECT_EQ(data->furniture[3].front(), 21);
  const auto left = ids(shop->offersOf(3));
  EXPECT_EQ(std::count(left.begin(), left.end(), offer.id), 0);
  EXPECT_EQ(shop->numberOfCells(shop->getTableView()), 5);
  EXPECT_NE(textAt(row(shop, 1), "Sprite_Win/Text_Coin"), offer.name);
}

// A double tap buys one piece: the bought row leaves the list and the next slides under the
// finger, so the second tap (a frame later) lands on another piece, which it must not buy. A notice
// says where the piece went; once the lock has passed, a tap buys again.
TEST_F(ShopLayerTest, ADoubleTapBuysOnePieceAndSaysWhereItWent) {
  GameData* data = GameData::getInstance();
  data->setCoin(100000);
  ShopLayer* shop = open();
  const ShopLayer::Funiture first = shop->offersOf(1)[0], second = shop->offersOf(1)[1];
  sound->clearPlays();
  touchBuy(shop, 0);
  touchBuy(shop, 0);
  EXPECT_TRUE(owns(1, first.id));
  EXPECT_FALSE(owns(1, second.id)) << "the row that slid under the finger";
  EXPECT_EQ(data->getCoin(), 100000 - first.price);
  EXPECT_EQ(playedPaths(), std::vector<std::string>{"sounds/se/07.mp3"});

  engine::Node* notice = shop->getRootNode()->findByPath(std::string("Sprite_Win/") + ShopLayer::kNoticeName);
  ASSERT_NE(notice, nullptr);
  auto* text = dynamic_cast<engine::Label*>(notice->getChildByName("Text_Bought"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->getString(), ShopLayer::boughtNotice(first.name));
  EXPECT_NE(text->getString().find("「" + first.name + "」"), std::string::npos);
  EXPECT_NE(text->getString().find("おうち"), std::string::npos) << "where the piece waits";
  EXPECT_NE(text->getString().find("もようがえ"), std::string::npos);

  h.advance(PurchaseLock::kSeconds);
  touchBuy(shop, 0);
  EXPECT_TRUE(owns(1, second.id));
  h.advance(ShopLayer::kNoticeSeconds + 0.1f);
  EXPECT_EQ(shop->getRootNode()->findByPath(std::string("Sprite_Win/") + ShopLayer::kNoticeName), nullptr)
      << "the notice goes by itself";
}

// The notice lies over the bottom of the list and takes a tap on it: the tap puts it away and
// spends nothing.
TEST_F(ShopLayerTest, ATapOnTheNoticePutsItAway) {
  GameData* data = GameData::getInstance();
  data->setCoin(999999);
  ShopLayer* shop = open();
  touchBuy(shop, 0);
  h.advance(PurchaseLock::kSeconds);
  const int coins = data->getCoin();
  const std::string path = std::string("Sprite_Win/") + ShopLayer::kNoticeName;
  engine::Node* notice = shop->getRootNode()->findByPath(path);
  ASSERT_NE(notice, nullptr);
  h.touch(h.centreOf(notice));
  EXPECT_EQ(shop->getRootNode()->findByPath(path), nullptr);
  EXPECT_EQ(data->getCoin(), coins);
}

// The rows always belong to the selected type: a piece bought while the wall tab is on is a wall.
TEST_F(ShopLayerTest, APurchaseBelongsToTheSelectedType) {
  GameData* data = GameData::getInstance();
  data->setCoin(999999);
  ShopLayer* shop = open();
  h.touch("ShopNode/Button_Wall");
  const int wall = shop->offersOf(2)[0].id;
  touchBuy(shop, 0);
  EXPECT_TRUE(owns(2, wall));
  EXPECT_EQ(data->furniture[3], std::vector<int>{21});
}

// Buying every chest leaves the chest tab with an empty list.
TEST_F(ShopLayerTest, AfterTheLastChestTheChestListIsEmpty) {
  GameData::getInstance()->setCoin(999999999);
  ShopLayer* shop = open();
  h.touch("ShopNode/Button_Chest");
  for (int n = 0; n < 6; ++n) {
    touchBuy(shop, 0);
    h.advance(PurchaseLock::kSeconds);  // each purchase its own deliberate tap
  }
  EXPECT_TRUE(shop->offersOf(3).empty());
  EXPECT_EQ(shop->numberOfCells(shop->getTableView()), 0);
  EXPECT_EQ(GameData::getInstance()->furniture[3].size(), 7u);
}

// A piece already owned is never charged again, even through a row drawn before it was bought.
TEST_F(ShopLayerTest, AnOwnedPieceIsNotSoldAgain) {
  GameData* data = GameData::getInstance();
  data->setCoin(100000);
  ShopLayer* shop = open();
  engine::Node* first = row(shop, 0);
  const ShopLayer::Funiture offer = shop->offersOf(1)[0];
  data->addFurniture(1, offer.id);  // owned behind the shop's back
  sound->clearPlays();
  shop->buyFurniture(offer.id, offer.price, first);
  EXPECT_EQ(data->getCoin(), 100000);
  EXPECT_EQ(std::count(data->furniture[1].begin(), data->furniture[1].end(), offer.id), 1);
  EXPECT_EQ(playedPaths(), std::vector<std::string>{"sounds/se/02.mp3"});
}

// The top rows of a list taller than the old fixed window can be bought; a row whose middle has
// scrolled out of the list's view cannot.
TEST_F(ShopLayerTest, TheClickWindowIsTheListsOwnView) {
  GameData* data = GameData::getInstance();
  data->setCoin(999999);
  ShopLayer* shop = open();
  engine::TableView* table = shop->getTableView();
  ASSERT_GT(table->getViewSize().height, 446);
  const int top = shop->offersOf(1)[0].id;
  touchBuy(shop, 0);
  EXPECT_TRUE(owns(1, top));

  // Scroll the list so that the new first row sits above the view.
  engine::Node* first = row(shop, 0);
  ASSERT_NE(first, nullptr);
  const ShopLayer::Funiture next = shop->offersOf(1)[0];
  table->setContentOffset(table->getContentOffset() + engine::Vec2(0, 200), false);
  ASSERT_FALSE(shop->isRowInView(first));
  const int coins = data->getCoin();
  shop->buyFurniture(next.id, next.price, first);
  EXPECT_FALSE(owns(1, next.id));
  EXPECT_EQ(data->getCoin(), coins);
}

// After the tutorial a purchase is saved at once: a restart keeps the piece and the payment.
TEST_F(ShopLayerTest, APurchaseSurvivesARestart) {
  GameData* data = GameData::getInstance();
  data->setCoin(5000);
  data->save_coin_db();
  ShopLayer* shop = open();
  const ShopLayer::Funiture offer = shop->offersOf(1)[0];
  touchBuy(shop, 0);
  ASSERT_TRUE(owns(1, offer.id));

  GameData restarted;
  restarted.init();
  restarted.load_db();
  const auto& floors = restarted.furniture[1];
  EXPECT_NE(std::find(floors.begin(), floors.end(), offer.id), floors.end());
  EXPECT_EQ(restarted.getCoin(), 5000 - offer.price);
}

// During the tutorial no screen saves: the file keeps the state before the purchase.
TEST_F(ShopLayerTest, DuringTheTutorialAPurchaseIsNotSaved) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(14);
  data->setCoin(5000);
  ShopLayer* shop = open();
  const ShopLayer::Funiture offer = shop->offersOf(1)[0];
  touchBuy(shop, 0);
  ASSERT_TRUE(owns(1, offer.id));
  GameData restarted;
  restarted.init();
  restarted.load_db();
  EXPECT_EQ(restarted.furniture[1], std::vector<int>{1});
  EXPECT_EQ(restarted.getCoin(), 300);
}

// The progress indicator shows while the shop is built and goes away when it enters the screen.
TEST_F(ShopLayerTest, TheProgressIndicatorCoversTheBuilding) {
  std::vector<std::string> calls;
  const int observer = engine::jni::addCallObserver([&calls](const engine::jni::CallRecord& call) { calls.push_back(call.method); });
  ShopLayer* shop = ShopLayer::create();
  EXPECT_EQ(calls, std::vector<std::string>{"progressShow"});
  h.scene()->addChild(shop);
  EXPECT_EQ(calls, (std::vector<std::string>{"progressShow", "progressFinish"}));
  engine::jni::removeCallObserver(observer);
}

TEST_F(ShopLayerTest, CoversTheScreenAndSwallowsEveryTouch) {
  ShopLayer* shop = open();
  auto* cover = dynamic_cast<engine::ColorLayer*>(shop->getChildren().front().get());
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->getOpacity(), 127);
  EXPECT_EQ(cover->getContentSize(), visible());
  for (engine::Vec2 p : {engine::Vec2(5, 5), h.centreOf(screenButton), engine::Vec2(visible().width - 5, visible().height - 5)})
    h.touch(p);
  EXPECT_EQ(screenHeard(), 0);
}

TEST_F(ShopLayerTest, CloseTellsTheDelegateThenRemovesTheShop) {
  RecordingShopDelegate delegate;
  ShopLayer* shop = open(&delegate);
  delegate.shop = shop;
  sound->clearPlays();
  h.touch("ShopNode/Sprite_Win/Button_Close");
  EXPECT_EQ(delegate.closes, 1);
  EXPECT_TRUE(delegate.stillOnScreen);
  EXPECT_EQ(h.find("ShopNode"), nullptr);
  EXPECT_EQ(playedPaths(), std::vector<std::string>{"sounds/se/02.mp3"});
  h.touch(h.centreOf(screenButton));
  EXPECT_EQ(screenButtonClicks, 1);
}

}  // namespace
