// The facility upgrade panel: the one place where coins buy levels of the three facilities (light,
// water, seed machine). Each facility shows its level, its picture for that level, the next step
// and its price, and a buy button. Modal: a half-transparent black layer covers the screen and a
// swallowing listener claims every touch while the panel is on screen. It also runs the tutorial
// steps 9 to 11 (the forced light purchase).
//
// The price of an upgrade from level L is the table entry under the key L + 1; at level 10, or for
// a price of 0 or less, nothing more can be bought. Purchases change the game state at once; the
// per-frame update redraws a facility whose level changed, with a pop animation, and greys a buy
// button that cannot buy now, as the shop does. After the tutorial, each purchase saves coins and
// levels together; a purchase locks the buy buttons for a moment (PurchaseLock), so a double tap
// buys one level, not two. Main thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "engine/touch.h"
#include "field/NaviLayer.h"
#include "panels/PurchaseLock.h"

class PowerupLayerDelegate {
 public:
  virtual ~PowerupLayerDelegate() = default;
  // The player closed the panel with its close button; it removes itself right after.
  virtual void powerupLayerClose() {}
};

class PowerupLayer : public engine::ModalLayer, public NaviLayerDelegate {
 public:
  // The facility types, in the order the panel lists them.
  enum Facility : int { kShine = 0, kWater = 1, kMad = 2 };
  static constexpr int kFacilityCount = 3;
  // Tag of the tutorial pointer.
  static constexpr int kPointerTag = 432;

  static PowerupLayer* create();
  bool init() override;
  void onEnter() override;
  // Draws again, with the pop animation, every facility whose level changed since it was drawn.
  void update(float dt) override;

  void naviLayerClose() override;
  // The delegate is not owned; it must outlive the panel or be cleared first.
  virtual PowerupLayerDelegate* getDelegate() const { return delegate; }
  virtual void setDelegate(PowerupLayerDelegate* d) { delegate = d; }

  // Reads the light, water and machine price lists, in that order.
  void initDataFromPlists();
  void lightDataFromPlists();
  void waterDataFromPlists();
  void madDataFromPlists();
  // Draws one facility at `level`: its picture, "Lv" text, caption and price; with `animate`, the
  // pop animation (and at tutorial step 10, the next guide once the animation has ended).
  void setUnitSprite(int type, int level, bool animate);

  // The price of an upgrade of `type` from `level`; 0 when there is none.
  int upgradePrice(int type, int level) const;
  // Whether a touch on the buy button of `type` would buy now: the coins reach the next level's
  // price (at tutorial step 10 the first light, whatever the coins); during the tutorial only the
  // light's button buys.
  bool canBuy(int type) const;
  // The caption of `type` at `level`: "光の設備　Lv2→Lv3", or "光の設備　Lv10" when nothing more
  // can be bought.
  std::string caption(int type, int level) const;
  // What a purchase after the tutorial says (NoticePlate): the facility, its new level and what
  // that does, "水の設備がLv3になったニャ！…".
  static std::string upgradeNotice(int type, int level);

  // --- read access for screens and tests ------------------------------------------------------
  engine::Node* getRootNode() const { return rootNode.get(); }
  int getShownLevel(int type) const { return shownLevel[std::size_t(type)]; }
  const std::vector<int>& getPrices(int type) const { return prices[std::size_t(type)]; }

 private:
  void wireButtons();
  void onBuyButton(int type);
  void showBuyButtons();
  bool normalPurchase(int type);
  void buyTutorialLight();
  void showUpgradeNotice(int type);
  void onCloseButton();
  void onPopEnd();
  void showGuide(int textNumber);
  void showPointer();
  void movePointerToClose();
  static void bob(engine::Node* pointer);
  static int levelOf(int type);
  static void raiseLevel(int type);
  engine::Node* facilityNode(int type, const char* suffix) const;
  std::vector<int> readPrices(const char* table) const;

  PowerupLayerDelegate* delegate = nullptr;
  engine::RefPtr<engine::Node> rootNode;
  std::array<std::vector<int>, kFacilityCount> prices;
  std::array<int, kFacilityCount> shownLevel{1, 1, 1};
  std::array<int, kFacilityCount> shownCanBuy{-1, -1, -1};  // the look of each buy button; -1 not drawn yet
  PurchaseLock purchaseLock;
};
