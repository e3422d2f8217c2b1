// The seed machine screen: one machine that the player taps until it breaks open and ejects a
// handful of seeds of one kind, which fly to the lower left (or to their entry in the seed panel)
// and are added to the seed stock. The kind comes from the seed-machine table row of the machine
// level. The screen carries the common header (coins, menu) and footer (panels, back to the field)
// and runs the tutorial steps 3 to 5.
//
// The sources are split by concern:
//   TapLayer.cpp          building the screen, the opening wipe, entering and leaving, the update
//   TapLayerTap.cpp       the tap: damage states, flash, hit effect, the break
//   TapLayerSeeds.cpp     the weighted seed choice, the timeline's frame events, the seed's flight,
//                         the next machine
//   TapLayerButtons.cpp   header (its menu is widgets/HeaderMenu) and footer buttons, the closing
//                         wipe, the panel reports, the tutorial pointer
//
// The machine state (GameData alterUnitStep) and the tap count (alterUnitTap) live in the game
// state, in memory only, so they survive leaving and re-entering the screen. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "engine/geometry.h"
#include "engine/scene.h"
#include "engine/timeline.h"
#include "engine/touch.h"
#include "field/NaviLayer.h"
#include "machine/MachineRules.h"
#include "machine/MachineSeedPanel.h"
#include "panels/BookLayer.h"
#include "panels/PowerupLayer.h"
#include "shop/ShopLayer.h"
#include "ui/settings/SettingLayer.h"
#include "widgets/HeaderMenu.h"

namespace engine {
class Sprite;
}  // namespace engine

// The machine screen reports to SeedLayerDelegate, NaviLayerDelegate, PowerupLayerDelegate,
// BookLayerDelegate, ShopLayerDelegate and SettingLayerDelegate, in this order.
class TapLayer : public engine::Layer,
                 public SeedLayerDelegate,
                 public NaviLayerDelegate,
                 public PowerupLayerDelegate,
                 public BookLayerDelegate,
                 public ShopLayerDelegate,
                 public SettingLayerDelegate {
 public:
  // Machine states (GameData alterUnitStep).
  enum MachineState : int {
    kNotReady = 0,
    kIntact = 1,
    kFirstDamage = 2,
    kSecondDamage = 3,
    kThirdDamage = 4,
    kBroken = 5,
    kEjected = 6,
  };
  // The machine breaks on the tap that finds more than tapsToBreak taps already counted, so
  // tapsToBreak is two below the counted tap that breaks it.
  static constexpr int kTapsToBreak = kMachineBreakingTap - 2;
  // Tag of the flash over the machine picture while a hit shows.
  static constexpr int kFlashTag = 123;
  // Tag of the tutorial pointer.
  static constexpr int kPointerTag = 432;

  static TapLayer* create();
  // The notification switch from the preferences.
  TapLayer();
  bool init() override;
  void onEnter() override;
  void onEnterTransitionDidFinish() override;
  void onExit() override;
  // Per-frame work: coin display, the machine's jumps and music check, the 30 s save.
  void update(float dt) override;

  // Panel reports, in their slot order.
  void seedLayerSelect(int seedKind) override;
  void seedLayerClose() override;
  void naviLayerClose() override;
  void powerupLayerClose() override;
  void shopLayerClose() override;
  void settingLayerClose() override;
  void bookLayerClose() override;

  // Timeline frame events: "tapOk" makes the machine ready, "getEnd" ejects the seed.
  void onFrameEvent(const std::string& frameEvent);
  // The machine picture for the damage stage of the current tap count.
  void setupUnitImage();
  // "Sprite_Menu_Win"/"Button_Push" shows the "on" or "off" switch picture.
  void loadPushButtonTexture() { headerMenu.loadPushButtonTexture(); }
  // The seed kind of a break for machineLevel: the weighted choice of the seed-machine table,
  // always 1 … 10.
  int getSeedIdFromPlist();
  // What the break says once its seeds are in the stock: the seed's name and how many came,
  // "「ふつうの種」を\n7個ゲットしたニャ！".
  static std::string seedsNotice(int seedKind, int count);
  // Brings in a new machine.
  void nextUnit();

  // The weighted choice itself: with the running sum starting at 1, the first kind whose sum
  // reaches r; one past the row when the row never reaches r. Clamped to the seed kinds 1 …
  // GameData::kSeedKinds; an empty row (a level missing from the table) gives kind 1.
  static int pickSeedKind(const std::vector<int>& weights, int r);
  // Damage stage (1 … 4) of a tap count for a machine that breaks above `tapsToBreak` taps.
  static int damageStage(int tapCount, int tapsToBreak);

  // --- read access for tests and the benchmark -----------------------------------------------
  engine::Node* getRootNode() const { return rootNode.get(); }
  engine::Node* getHeaderNode() const { return headerNode.get(); }
  engine::Node* getFooterNode() const { return footerNode.get(); }
  engine::Node* getGageNode() const { return gageNode.get(); }
  engine::Timeline* getTimeline() const { return timeline.get(); }
  engine::Sprite* getWipeSprite() const { return wipeSprite.get(); }
  engine::Sprite* getFlyingSeed() const { return flyingSeed.get(); }
  engine::Sprite* getUnitSprite() const;
  engine::Vec2 getUnitHome() const { return unitHome; }
  int getTapsToBreak() const { return tapsToBreak; }
  int getMachineLevel() const { return machineLevel; }
  int getPendingSeedId() const { return pendingSeedId; }
  int getPendingSeedCount() const { return pendingSeedCount; }
  bool isMenuOpen() const { return headerMenu.isMenuOpen(); }
  bool isSeedPanelOpen() const { return seedPanelOpen; }
  bool getLocalPush() const { return headerMenu.getLocalPush(); }
  bool getButtonsEnabled() const { return buttonsEnabled; }
  // The scene the move button leads to; a new GameScene unless a test puts another maker here.
  void setFieldSceneMaker(std::function<engine::Scene*()> maker) { fieldSceneMaker = std::move(maker); }
  // Where an ejected seed of `kind` flies: its entry in the open seed panel, else the lower left.
  engine::Vec2 seedTarget(int kind) const;

  // The name of the per-frame update's schedule.
  static constexpr const char* kUpdateKey = "TapLayer.update";

 private:
  // Building and entering (TapLayer.cpp).
  void buildScreen();
  void runOpeningWipe();
  void onOpeningWipeEnd();
  void registerTouchListener();
  // The tap (TapLayerTap.cpp).
  bool onTap(engine::Touch* touch);
  void flashMachine(int countBefore);
  void showHitEffect(engine::Vec2 touchLocation);
  void breakMachine();
  void pulseAndShake();
  // Seeds and machines (TapLayerSeeds.cpp).
  void ejectSeed();
  // What the break gave, on a plate once the seeds have reached the stock (NoticePlate).
  void showSeedsNotice(int seedKind, int count);
  // Buttons (TapLayerButtons.cpp).
  void wireButtons();
  void onSeedButton();
  void onPanelButton(engine::Layer* (*createPanel)(TapLayer*));
  void onMoveButton();
  void runClosingWipe();
  void setFooterTouchEnabled(bool on);
  void showGuide(int textNumber, NaviLayerDelegate* guideDelegate);
  // Helpers.
  engine::Node* seedDisplay() const;
  std::string layoutPath(const char* pattern) const;
  std::string layoutPath(const char* pattern, int number) const;
  std::string machinePicture(int stage) const;

  int tapsToBreak = kTapsToBreak;
  int machineLevel = 1;
  int pendingSeedId = 1;
  int pendingSeedCount = 0;
  bool seedPanelOpen = false;
  engine::RefPtr<engine::TouchListener> touchListener;
  engine::RefPtr<engine::Timeline> timeline;
  engine::RefPtr<engine::Node> rootNode;
  engine::RefPtr<engine::Node> headerNode;
  engine::RefPtr<engine::Node> footerNode;
  engine::RefPtr<engine::Node> gageNode;
  engine::Vec2 unitHome;
  engine::RefPtr<engine::Sprite> wipeSprite;
  float wipeFrameDelay = 0.05f;
  float jumpTimer = 0;
  float saveTimer = 0;
  bool buttonsEnabled = true;
  // The seed on its way to the stock, while it flies.
  engine::RefPtr<engine::Sprite> flyingSeed;
  // The seed panel opened from this screen, while it is open (for its entries' positions).
  engine::RefPtr<engine::Layer> seedPanel;
  // Guards the entry-finished hook: the engine calls it on a child added to a running scene at
  // once and again when the scene's own entrance ends; the screen reacts once per entry.
  bool entryFinished = false;
  std::function<engine::Scene*()> fieldSceneMaker;
  // The header's menu. Settings and help take the screen's button lock, the settings panel
  // reports here, and the menu stays shut while the seed panel is open.
  HeaderMenu headerMenu;
};
