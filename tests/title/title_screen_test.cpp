// The title screen itself: its layouts and their placement, the version label, the music, the
// touch that waits for the logo, and the reset (asked first), coin and info buttons.
#include <gtest/gtest.h>

#include <optional>

#include "app/TitleScene.h"
#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/overlays.h"
#include "engine/preferences.h"
#include "title_fixture.h"

namespace velmora::title_test {
namespace {

// Drives the title scene in a headless engine and checks what a player would see, hear and change
// there. Each test on the title fixture picks its test backend first, then runs the scene, moves
// time on with ticks and touches nodes. Results are read back from the node tree, the shared
// GameData and Preferences objects, and the recorded sounds, requests and choice boxes. Because
// those stores are shared, tests seed the values they compare before touching anything. Two
// further fixtures repeat the layout check per screen shape and prepare a played save for the
// reset.
class TitleScreen : public TitleTest {};

// The node below the title layer whose layout root has this name.
engine::Node* layoutRoot(TitleLayer* layer, const std::string& name) {
  // Looks at direct children only and returns null when none matches; the logo test relies on that
  // null to show that the logo has not been added yet.
  for (const auto& child : layer->getChildren())
    if (child->getName() == name) return child.get();
  return nullptr;
}

// Found by type alone, with no name, so another button placed directly on the layer could be taken
// for it.
engine::Button* infoButton(TitleLayer* layer) { return layer->findChild<engine::Button>(); }

TEST_F(TitleScreen, BuildsItsLayoutsAtTheirPlaces) {
  useTestBackend();
  h.runScene(TitleScene::create());
  TitleLayer* layer = titleLayer();
  ASSERT_NE(layer, nullptr);

  engine::Node* title = layoutRoot(layer, "TitleLayer");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->getPosition(), (engine::Vec2{0, 0}));
  EXPECT_NE(title->findAnywhere<engine::Button>("Button_Reset"), nullptr);
  EXPECT_NE(title->findAnywhere<engine::Button>("Button_Coin"), nullptr);

  engine::Node* touch = layoutRoot(layer, "TouchNode");
  ASSERT_NE(touch, nullptr);
  EXPECT_FLOAT_EQ(touch->getPosition().x, 320);
  // 15 percent of the 960 frame height, which is 144.
  EXPECT_FLOAT_EQ(touch->getPosition().y, 960.0f / 100 * 15);

  engine::Button* info = infoButton(layer);
  ASSERT_NE(info, nullptr);
  // With the anchor at the bottom right corner, x 620 leaves a margin of 20 in the 640 wide frame,
  // mirroring the version label at x 20.
  EXPECT_EQ(info->getAnchorPoint(), (engine::Vec2{1, 0}));
  EXPECT_EQ(info->getPosition(), (engine::Vec2{620, 10}));

  auto* version = layer->find<engine::Label>("Label_Version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->getString(), "Version00.00.00");  // no Java side: the bridge's default version
  EXPECT_EQ(version->getFontFile(), "fonts/KurokaneStd-EB.ttf");
  EXPECT_FLOAT_EQ(version->getFontSize(), 24);
  EXPECT_EQ(version->getOutlineWidth(), 2);
  EXPECT_EQ(version->getOutlineColor().r, 0);
  EXPECT_EQ(version->getTextColor().r, 255);
  EXPECT_EQ(version->getAnchorPoint(), (engine::Vec2{0, 0}));
  EXPECT_EQ(version->getPosition(), (engine::Vec2{20, 10}));
}

TEST_F(TitleScreen, PlaysTheTitleMusicAndShowsTheLogoAfterADelay) {
  useTestBackend();
  h.runScene(TitleScene::create());
  EXPECT_TRUE(played(AudioManager::getBgmPath(AudioManager::BGM_TITLE), true));
  TitleLayer* layer = titleLayer();
  // 1.4 s and then 1.6 s bracket the logo's 1.5 s delay, so both an early and a late logo fail.
  h.advance(1.4);
  EXPECT_EQ(layoutRoot(layer, "TitleNode"), nullptr);
  h.advance(0.2);
  engine::Node* logo = layoutRoot(layer, "TitleNode");
  ASSERT_NE(logo, nullptr);
  EXPECT_FLOAT_EQ(logo->getPosition().x, 320);
  EXPECT_FLOAT_EQ(logo->getPosition().y, 960 - 160);
}

TEST_F(TitleScreen, TouchIsRefusedUntilTheLogoHasFinished) {
  engine::TestHttpBackend& backend = useTestBackend();
  h.runScene(TitleScene::create());
  TitleLayer* layer = titleLayer();
  engine::Node* prompt = layoutRoot(layer, "TouchNode")->getChildByName("Sprite_Touch");
  const std::string tap = AudioManager::getSePath(AudioManager::SE_04);

  // Each touch takes a frame or two of its own; the last one lands about 2.2 s after the entrance.
  for (double wait : {0.5, 1.2, 0.3}) {
    // The waits add up to 0.5, 1.7 and 2.0 s, plus the frames of the touches: the first touch
    // comes before the logo exists, the other two during its animation.
    h.advance(wait);
    touchTitle();
    EXPECT_FALSE(layer->getLogoFinished()) << wait;
    EXPECT_FALSE(prompt->isVisible()) << wait;
  }
  // A refused touch must leave no trace at all, neither a request nor the tap sound.
  EXPECT_TRUE(backend.requests().empty());
  EXPECT_EQ(playCount(tap), 0);

  // Goes from about 2.2 s to about 2.7 s, past the logo's end at 2.5 s.
  h.advance(0.5);  // the logo ends 1.5 s plus its one-second animation after the entrance
  ASSERT_TRUE(layer->getLogoFinished());
  EXPECT_TRUE(prompt->isVisible());
  touchTitle();
  EXPECT_EQ(playCount(tap), 1);
  // Exactly one request also shows that the three earlier touches were not queued up and sent
  // late.
  ASSERT_EQ(backend.requests().size(), 1u);
  EXPECT_EQ(backend.requests()[0].request.url, "http://127.0.0.1:9/entry/pre_entry");
}

TEST_F(TitleScreen, TouchPromptBlinksInALoopOnceReady) {
  useTestBackend();
  enterTitleAndWaitForLogo();
  engine::Node* prompt = layoutRoot(titleLayer(), "TouchNode")->getChildByName("Sprite_Touch");
  // A looping blink dims the prompt once per second; one that ran only once would dim it once.
  int dips = 0;
  // Remembers that the current dip is counted. It is cleared only above 200, so opacities of 169,
  // 180 and 165 count as one dip, not two.
  bool dim = false;
  for (int frame = 0; frame < 75; ++frame) {
    h.tick();
    // Must come before the line that sets `dim`, or no dip would ever be counted.
    if (prompt->getOpacity() < 170 && !dim) ++dips;
    if (prompt->getOpacity() < 170) dim = true;
    if (prompt->getOpacity() > 200) dim = false;
  }
  EXPECT_GE(dips, 2);
}

TEST_F(TitleScreen, CoinButtonAddsAHundredMillionUpToTheCap) {
  useTestBackend();
  // The rows cover a plain gift, one cut at the cap (950000000 would become 1050000000), a purse
  // already full, and a sum that lands exactly on 999999999.
  const struct {
    int before;
    int after;
  } cases[] = {{0, 100000000}, {950000000, 999999999}, {999999999, 999999999}, {899999999, 999999999}};
  h.runScene(TitleScene::create());
  for (const auto& c : cases) {
    GameData::getInstance()->setCoin(c.before);
    // Without this, the sound of the previous row would satisfy the check below.
    sound->clearPlays();
    h.touch("TitleLayer/Button_Coin");
    EXPECT_EQ(GameData::getInstance()->getCoin(), c.after) << c.before;
    EXPECT_TRUE(played(AudioManager::getSePath(AudioManager::SE_07), false)) << c.before;
  }
}

// After the tutorial the gift is in the save at once; during it nothing is saved.
TEST_F(TitleScreen, TheCoinGiftIsSavedAtOnceAfterTheTutorial) {
  useTestBackend();
  h.runScene(TitleScene::create());
  // One step on each side of the limit: 15 is above 14 and so saved, 3 is not.
  for (int tutoStep : {15, 3}) {
    GameData::getInstance()->setTutoStep(tutoStep);
    GameData::getInstance()->setCoin(500);
    // Puts a known 500 in the store, so at step 3 the reload shows 500 unless the gift was
    // written.
    GameData::getInstance()->save_coin_db();
    h.touch("TitleLayer/Button_Coin");
    // A second GameData loaded from the store is needed, since the shared instance holds the gift
    // in memory whether or not it was saved.
    engine::RefPtr<GameData> saved(new GameData());
    // Gives up the reference that came with `new`, leaving the RefPtr as the owner.
    saved->release();
    saved->init();
    saved->load_db();
    EXPECT_EQ(saved->getCoin(), tutoStep > 14 ? 100000500 : 500) << "tutorial step " << tutoStep;
  }
}

TEST_F(TitleScreen, InfoButtonCountsEachUse) {
  useTestBackend();
  engine::Preferences::instance().setIntegerForKey("userId", 77);
  h.runScene(TitleScene::create());
  engine::Button* info = infoButton(titleLayer());
  ASSERT_NE(info, nullptr);
  for (int use = 1; use <= 3; ++use) {
    h.touch(h.centreOf(info));
    // The default of -1 tells a count that was never written from a real one.
    EXPECT_EQ(engine::Preferences::instance().getIntegerForKey("mailerOpenCount", -1), use);
    // Plays are not cleared between rounds, so the total grows with `use`.
    EXPECT_EQ(playCount(AudioManager::getSePath(AudioManager::SE_04)), use);
  }
}

TEST_F(TitleScreen, InfoButtonCountSurvivesInTheStoredPreferences) {
  useTestBackend();
  engine::Preferences::instance().setIntegerForKey("mailerOpenCount", 4);
  h.runScene(TitleScene::create());
  h.touch(h.centreOf(infoButton(titleLayer())));
  // Closing and opening the file again makes the count come from disk rather than memory: 4 stored
  // before, 5 after one touch.
  engine::Preferences::instance().close();
  engine::Preferences::instance().open((h.writableDir() / "preferences.xml").string());
  EXPECT_EQ(engine::Preferences::instance().getIntegerForKey("mailerOpenCount", -1), 5);
}

// The title reads at every screen shape from 3:4 to 9:19.5: the cats on screen and clear of the
// buttons, the start prompt, the version and the info button; the logo clear of the buttons.
class TitleShapes : public TitleTest, public ::testing::WithParamInterface<engine::Size> {
 protected:
  TitleShapes() : TitleTest(GetParam()) {}
  // Takes two opposite corners to world space and orders them, so a mirrored node still gets a
  // positive size: corners (300, 50) and (100, 90) give x 100, y 50, width 200, height 40.
  static engine::Rect worldBox(const engine::Node* node) {
    const engine::Size s = node->getContentSize();
    const engine::Vec2 a = node->convertToWorldSpace({0, 0});
    const engine::Vec2 b = node->convertToWorldSpace({s.width, s.height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
  }
};

TEST_P(TitleShapes, NothingOverlapsOrLeavesTheScreen) {
  useTestBackend();
  // The logo is added only after its delay and then animates, so its box can be measured only once
  // that has ended.
  enterTitleAndWaitForLogo();
  TitleLayer* layer = titleLayer();
  ASSERT_NE(layer, nullptr);
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  engine::Node* title = layoutRoot(layer, "TitleLayer");
  ASSERT_NE(title, nullptr);
  const engine::Rect cats = worldBox(title->findDescendant("Sprite_Cats"));
  const engine::Rect prompt = worldBox(layoutRoot(layer, "TouchNode")->findDescendant("Sprite_Touch"));
  const engine::Rect version = worldBox(layer->getChildByName("Label_Version"));
  const engine::Rect info = worldBox(infoButton(layer));
  const engine::Rect logo = worldBox(layer->findDescendant("Sprite_Logo"));
  EXPECT_GE(cats.minY(), 0);
  EXPECT_LE(cats.maxY(), visible.height);
  for (const char* name : {"Button_Reset", "Button_Coin"}) {
    const engine::Rect button = worldBox(title->findDescendant(name));
    EXPECT_FALSE(button.intersectsRect(cats)) << name;
    EXPECT_FALSE(button.intersectsRect(logo)) << name;
    EXPECT_FALSE(button.intersectsRect(prompt)) << name;
  }
  EXPECT_FALSE(prompt.intersectsRect(cats));
  EXPECT_FALSE(version.intersectsRect(cats));
  EXPECT_FALSE(info.intersectsRect(cats));
  EXPECT_LE(logo.maxY(), visible.height);
}

INSTANTIATE_TEST_SUITE_P(Shapes, TitleShapes,
                         ::testing::Values(engine::Size(768, 1024), engine::Size(640, 960),
                                           engine::Size(720, 1280), engine::Size(1080, 2340)),
                         [](const ::testing::TestParamInfo<engine::Size>& param) {
                           // Gives names such as 768x1024. The casts keep a decimal point out,
                           // which test names may not contain.
                           return std::to_string(int(param.param.width)) + "x" + std::to_string(int(param.param.height));
                         });

class TitleReset : public TitleTest {
 protected:
  // The order matters: the new game's coins are noted before they are changed, and the altered
  // save is written before the title runs. The extra 12345 coins and step 15 make a kept game
  // differ from an erased one.
  void SetUp() override {
    TitleTest::SetUp();
    useTestBackend();
    data = GameData::getInstance();
    startCoins = data->getCoin();
    data->setCoin(startCoins + 12345);
    data->setTutoStep(15);
    data->save_db();
    h.runScene(TitleScene::create());
    first = h.scene();
  }
  // Clicks the reset button; the question it asks.
  const RecordingOverlays::Choice& clickReset() {
    // The recorded box never answers by itself; the test calls `done`. The returned reference
    // points into the `choices` vector, so it holds only until another choice is recorded.
    h.touch("TitleLayer/Button_Reset");
    h.tick();
    EXPECT_EQ(overlays->choices.size(), 1u);
    return overlays->choices.back();
  }

  GameData* data = nullptr;
  int startCoins = 0;
  // Holding the first scene keeps its address from being reused, so comparing pointers reliably
  // tells a new title from the old one.
  engine::RefPtr<engine::Scene> first;
};

TEST_F(TitleReset, AsksBeforeErasingAnything) {
  const auto& question = clickReset();
  EXPECT_EQ(question.title, "データのリセット");
  EXPECT_EQ(question.text, "セーブデータを消して\n最初からはじめますか？");
  EXPECT_EQ(question.accept, "リセットする");
  EXPECT_EQ(question.decline, "やめる");
  // Nothing has been answered yet, so the save, the step and the scene must all be untouched.
  EXPECT_EQ(data->getCoin(), startCoins + 12345);
  EXPECT_EQ(data->getTutoStep(), 15);
  EXPECT_EQ(h.scene(), first.get());
  EXPECT_FALSE(engine::Director::instance().isInTransition());
}

TEST_F(TitleReset, AgreedStartsANewGameOnANewTitle) {
  clickReset().done(true);
  h.tick();
  EXPECT_EQ(data->getCoin(), startCoins);
  EXPECT_EQ(data->getTutoStep(), 0);
  EXPECT_NE(dynamic_cast<TitleScene*>(h.scene()), nullptr);
  EXPECT_NE(h.scene(), first.get());
  EXPECT_TRUE(engine::Director::instance().isInTransition());
  // The new title is still fading in here, so its layer is looked up only after the fade.
  finishFade();
  EXPECT_NE(titleLayer(), nullptr);
}

TEST_F(TitleReset, DeclinedKeepsTheGameAndTheTitle) {
  clickReset().done(false);
  h.tick();
  EXPECT_EQ(data->getCoin(), startCoins + 12345);
  EXPECT_EQ(data->getTutoStep(), 15);
  EXPECT_EQ(h.scene(), first.get());
  EXPECT_FALSE(engine::Director::instance().isInTransition());
}

TEST_F(TitleReset, AnswerAfterTheTitleHasGoneErasesNothing) {
  // Copies the callback so that it can be called after the scene has changed.
  auto done = clickReset().done;
  // `first` still holds the old scene, so the late answer has to be ignored because the title has
  // left the screen, not because it was destroyed.
  h.runScene(engine::Scene::create());
  h.tick();
  done(true);
  h.tick();
  EXPECT_EQ(data->getCoin(), startCoins + 12345);
  EXPECT_EQ(data->getTutoStep(), 15);
}

TEST(TitleResetWithoutScreen, TheDefaultBoxDeclines) {
  velmora::testing::EngineHarness harness;
  // Empty means not answered yet, which a plain bool could not tell from declined.
  std::optional<bool> answer;
  engine::overlays().showChoiceBox("t", "q", "yes", "no", [&](bool accepted) { answer = accepted; });
  EXPECT_FALSE(answer.has_value());  // answered later, on the main thread
  harness.tick();
  EXPECT_EQ(answer, std::optional<bool>(false));
}

}  // namespace
}  // namespace velmora::title_test
