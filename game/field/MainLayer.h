// The field: the game's main screen. A background with 25 slots in which the
// game state's units are drawn, a header with the coin display and the menu, a footer with the
// panel buttons, and the two facility movers (light and water) that wander over the scene.
//
// The sources are split by concern:
//   MainLayer.cpp          building the screen, entering and leaving, the touch listener
//   MainLayerUpdate.cpp    the 0.5 s periodic update: redraw, music check, saves
//   MainLayerUnits.cpp     setupUnitImage (unit pictures, pulse and wobble)
//   MainLayerRules.cpp     the light and water rules (light.plist / water.plist)
//   MainLayerHeader.cpp    the header: its menu (widgets/HeaderMenu) wired, the panel reports
//   MainLayerMovers.cpp    the facility movers and their touch reaction
//   MainLayerTutorial.cpp  the tutorial hooks of the field
//   MainLayerHarvest.cpp   the slot scan and the harvest: coin, unit picture, discovery
//   MainLayerBonus.cpp     the bonus offer and the reward video's choice
//   MainLayerPlanting.cpp  planting into the touched slot and the seed panel's reports
//   MainLayerButtons.cpp   the footer, house and navi buttons, the closing wipe, panels they open
//   MainLayerSeams.cpp     the registration at the end of the tutorial
//   MainLayerWelcomeBack.cpp  the welcome back after a while away, and the hint after the tutorial
//
// Main thread only. The field does not own the units; they belong to GameData::units.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/scene.h"
#include "engine/touch.h"
#include "field/NaviLayer.h"
#include "panels/BonusLayer.h"
#include "panels/BookLayer.h"
#include "panels/DiscoveryLayer.h"
#include "panels/PowerupLayer.h"
#include "panels/SeedLayerDelegate.h"
#include "shop/ShopLayer.h"
#include "ui/settings/SettingLayer.h"
#include "widgets/HeaderMenu.h"

namespace engine {
class Sprite;
class Button;
}  // namespace engine
class TumbitUnit;

// The field reports to the delegates SeedLayerDelegate, NaviLayerDelegate, DiscoveryLayerDelegate,
// BonusLayerDelegate, PowerupLayerDelegate, SettingLayerDelegate, ShopLayerDelegate and
// BookLayerDelegate in this order. Those whose panels exist are bases already; the others are
// added here, in that order, when their panels land. The report operations below are already
// declared in that slot order.
class MainLayer : public engine::Layer,
                  public SeedLayerDelegate,
                  public NaviLayerDelegate,
                  public DiscoveryLayerDelegate,
                  public BonusLayerDelegate,
                  public PowerupLayerDelegate,
                  public SettingLayerDelegate,
                  public ShopLayerDelegate,
                  public BookLayerDelegate {
 public:
  static MainLayer* create();
  // Field values at their starting values; the notification switch and bonusChance from the
  // preferences.
  MainLayer();
  bool init() override;
  void onEnter() override;
  void onEnterTransitionDidFinish() override;
  void onExit() override;
  // The periodic update; scheduled every 0.5 s on entering (dt: time since the previous call).
  void update(float dt) override;

  // Panel reports, in their slot order.
  void seedLayerSelect(int seedKind) override;
  void seedLayerClose() override;
  void naviLayerClose() override;
  void discoveryLayerClose() override;
  void powerupLayerClose() override;
  void shopLayerClose() override;
  void settingLayerClose() override;
  void bookLayerClose() override;
  void bonusLayerMovie() override;
  void bonusLayerSkip() override;

  // The slot scan of harvest and planting.
  void checkClickMad(engine::Touch* touch, bool flag);
  // Planting into the empty slot `slotIndex` touched at `p` (in the slot's parent's space), reached
  // from the slot scan while the seed panel is open. Returns false when the scan must end for this
  // touch event, true when it goes on with the next slot.
  bool plantInSlot(int slotIndex, engine::Vec2 p);
  // The bonus offer, run at the end of the seed panel's closing report: after the tutorial, with
  // the chance armed by a harvest and 25 growing units, it may offer the reward video.
  void runBonusOffer();
  // The movers' touch reaction.
  void checkLightUnit(engine::Touch* touch);
  void checkWaterUnit(engine::Touch* touch);
  // Redraws the units whose stage changed (all when `all`), the coins and the facility pictures.
  void setupUnitImage(bool all);
  // The header's coin display: the coins without those still flying to it.
  void showCoins();
  // The movers' next moves; each move ends by calling its function again.
  void nextShineMove();
  void nextWaterMove();
  // "Sprite_Menu_Win"/"Button_Push" shows the "on" or "off" switch picture.
  void loadPushButtonTexture() { headerMenu.loadPushButtonTexture(); }
  // The water rule: grow steps taken off a new unit's first stages.
  int growMinusByWater();
  // The light rule: index into the seed's kind list for a new unit.
  int choiceGrowTypeByLight();
  // The registration at the end of the tutorial (its answer: velmora::net::responseRegist).
  void requestRegist();
  // The game came back to the foreground over this field with the time away credited: the units
  // whose stage changed are drawn now, before the next frame, and a return worth telling shows
  // the welcome back.
  void onReturnFromAway();
  // The welcome back on screen, or nullptr.
  NaviLayer* getWelcomeBack() const { return welcomeBack.get(); }
  // The interstitial waits for the welcome back to be put away.
  bool isInterstitialWaiting() const { return interstitialWaiting; }

  // --- read access for screens, tests and the benchmark --------------------------------------
  engine::Node* getMainNode() const { return mainNode.get(); }
  engine::Node* getHeaderNode() const { return headerNode.get(); }
  engine::Node* getFooterNode() const { return footerNode.get(); }
  engine::Sprite* getSeedCursor() const { return seedCursor.get(); }
  engine::Sprite* getShineSprite() const { return shineSprite.get(); }
  engine::Sprite* getWaterSprite() const { return waterSprite.get(); }
  engine::Sprite* getWipeSprite() const { return wipeSprite.get(); }
  engine::Sprite* getPointerSprite() const { return pointerSprite.get(); }
  // What the tutorial's pointer shows, and where its fingertip goes for it on this screen's shape:
  // the first cat's body (the harvest's trace starts there and ends on the body of the cat on slot
  // 25), the bottom row's slots 21 and 25 (the planting drag), the centres of the buttons.
  enum class TutorialTarget {
    FirstUnit,
    TraceEnd,
    DragStart,
    DragEnd,
    MoveButton,
    SeedButton,
    PowerupButton,
    SeedPanelClose,
    HouseButton
  };
  engine::Vec2 tutorialPoint(TutorialTarget target) const;
  // The bottom row's slots and the units on them, in world space (what the planting guides show).
  engine::Rect bottomRowArea() const;
  engine::Vec2 getShinePos() const { return shinePos; }
  engine::Vec2 getWaterPos() const { return waterPos; }
  bool isMenuOpen() const { return headerMenu.isMenuOpen(); }
  bool isSeedPanelOpen() const { return seedPanelOpen; }
  bool getLocalPush() const { return headerMenu.getLocalPush(); }
  float getRedrawTimer() const { return redrawTimer; }
  float getShineScale() const { return shineScale; }
  float getWaterScale() const { return waterScale; }
  // For tests: the light's current target (its next move starts from here).
  void setShinePos(engine::Vec2 p) { shinePos = p; }
  void setShineScale(float s) { shineScale = s; }
  void setWaterScale(float s) { waterScale = s; }
  bool getButtonsEnabled() const { return buttonsEnabled; }
  bool getMainSavePending() const { return mainSavePending; }
  bool getUnitSavePending() const { return unitSavePending; }
  bool getBookSavePending() const { return bookSavePending; }
  float getSaveTimer() const { return saveTimer; }
  // Asks the update for a save of coins and units (with the book) about a second later.
  void markMainSave(bool withBook);
  bool getBonusChance() const { return bonusChance; }
  // For tests: the seed panel's flag, which the seed button sets.
  void setSeedPanelOpen(bool open) { seedPanelOpen = open; }
  // Coins on their way to the coin display: in the game state already, not yet on the display.
  int getCoinsInFlight() const;

  int getSelectedSeed() const { return selectedSeed; }

  // --- scene changes and panels opened by the buttons (MainLayerButtons.cpp) -------------------
  // Both lock the buttons. The closing wipe, then the scene `createTarget` makes; a target that
  // cannot be created takes the wipe away again and unlocks the buttons. A panel opened by a button
  // is added at the visible origin; one that could not be created (nullptr) unlocks the buttons,
  // since no close report will come. The names are for the log.
  void runClosingWipe(std::function<engine::Scene*()> createTarget, const char* targetName);
  void openPanel(engine::Layer* panel, const char* panelName);

  // The name of the periodic update's schedule, and of the per-frame coin display's.
  static constexpr const char* kUpdateKey = "MainLayer.update";
  static constexpr const char* kCoinsKey = "MainLayer.coins";
  // Tag of the house button.
  static constexpr int kHouseButtonTag = 555;
  // A name for scripts and tests, which find nodes by name.
  static constexpr const char* kHouseButtonName = "Button_House";

 private:
  // Building and entering (MainLayer.cpp).
  void buildScreen();
  void registerTouchListener();
  void runEntranceWipe();
  // Header (MainLayerHeader.cpp).
  void wireHeaderButtons();
  // Footer, house and navi buttons (MainLayerButtons.cpp).
  void wireFooterButtons();
  void setFooterTouchEnabled(bool on);
  void openSeedPanel();
  void onSeedButton();
  void onPowerupButton();
  void onBookButton();
  void onShopButton();
  void onMoveButton();
  void onHouseButton();
  void onNaviButton();
  // Tutorial (MainLayerTutorial.cpp).
  void runTutorialOnEnter();
  void onEntranceWipeEnd();
  void showGuide(int textNumber);
  void startSeedDragHint();
  void startTraceHint();
  void checkTutorialPlantingDone();
  void growTutorialUnits();
  // Planting (MainLayerPlanting.cpp).
  void plantByTutorialRule(int slotIndex);
  void dropSeedPicture(engine::Node* slot, bool tutorial);
  void scheduleAllGrownNotification();
  bool hasSeedToPlant() const;
  // Harvest (MainLayerHarvest.cpp).
  void harvest(TumbitUnit* unit, int slotIndex, engine::Touch* touch);
  void playHarvestVoice();
  void launchCoin(int price, engine::Vec2 from);
  void landCoin(engine::Sprite* coin, int price);
  void discover(TumbitUnit* unit, engine::Touch* touch);
  void flyUnitPicture(int slotIndex, int kind);
  void dropUnitPicture(engine::Node* picture, int kind, engine::Size visible);
  void stopCoinsInFlight();
  // Tutorial (MainLayerTutorial.cpp): the field emptied at step 8.
  void onTutorialFieldHarvested();
  // Welcome back (MainLayerWelcomeBack.cpp): shows GameData's untold AwayReport, if any, over the
  // field; when it is put away, the interstitial that waited for it.
  void showWelcomeBack();
  void onWelcomeBackClosed();
  void showNextStepHint();
  void showInterstitial();
  // Movers (MainLayerMovers.cpp).
  void startMovers();
  void reactToTouch(engine::Sprite* sprite, engine::Node* parentNode, float& scale, engine::Touch* touch);
  // Helpers.
  engine::Node* slotNode(int slotIndex) const;
  std::string layoutPath(const char* pattern) const;
  std::string layoutPath(const char* pattern, int number) const;

  engine::RefPtr<engine::TouchListener> touchListener;
  engine::RefPtr<engine::Node> mainNode;
  engine::RefPtr<engine::Node> headerNode;
  engine::RefPtr<engine::Node> footerNode;
  engine::RefPtr<engine::Sprite> seedCursor;
  engine::RefPtr<engine::Sprite> shineSprite;
  engine::RefPtr<engine::Sprite> waterSprite;
  engine::RefPtr<engine::Sprite> wipeSprite;
  engine::RefPtr<engine::Sprite> pointerSprite;
  engine::Vec2 shinePos{0, 0};
  engine::Vec2 waterPos{0, 0};
  std::int32_t selectedSeed = 1;
  bool seedPanelOpen = false;
  float redrawTimer = 0;
  std::int32_t shineLevel = 1;
  std::int32_t waterLevel = 1;
  float wipeFrameDelay = 0.05f;
  bool seedHintShown = false;
  float shineScale = 0.6f;
  float waterScale = 0.8f;
  bool buttonsEnabled = true;
  bool bonusChance = true;
  bool mainSavePending = false;
  float mainSaveTimer = 0;
  bool unitSavePending = false;
  float unitSaveTimer = 0;
  bool bookSavePending = false;
  float saveTimer = 0;
  // Guards the entry-finished hook. The engine calls
  // onEnterTransitionDidFinish on a child added to a running scene at once (GameScene adds the
  // field in its onEnter) and again when the scene's own entrance ends; the field reacts once per
  // entry, when no fade is running any more.
  bool entryFinished = false;
  // Coins flying to the coin display with the price each shows there when it lands; the prices
  // were added to the game state at the harvest.
  struct CoinInFlight {
    engine::RefPtr<engine::Sprite> coin;
    int price;
  };
  std::vector<CoinInFlight> coinsInFlight;
  // The welcome back reports to this, not to the field's tutorial steps.
  struct WelcomeBackReport : NaviLayerDelegate {
    MainLayer* field = nullptr;
    void naviLayerClose() override { field->onWelcomeBackClosed(); }
  };
  WelcomeBackReport welcomeBackReport;
  engine::RefPtr<NaviLayer> welcomeBack;
  bool interstitialWaiting = false;
  // The header's menu. Settings and help take the field's button lock, the settings panel reports
  // here, and the menu stays shut while the seed panel is open.
  HeaderMenu headerMenu;
};
