// The seed panel: the seeds the player holds, one entry per seed kind with a count above zero,
// five entries to a page, pages in a looping list. It lies over the bottom of the screen that
// opened it and leaves the rest of that screen live: it registers no touch listener of its own,
// and only the list (which does not swallow) hears the touches on it.
//
// Choose mode (the field): touching a seed picks it and reports it; a finger that then leaves the
// window is handed to the screen below as a fresh touch (an ended, then a began event for the same
// finger), so the player can drag the seed onto a slot. View mode (the seed machine): the panel
// only shows the seeds and keeps their counts current every frame.
//
// "Sprite_Win"/"Button_Close" plays the closing animation; its "close" event reports to the
// delegate (not owned; none: nothing is reported) and removes the panel. The counts are read from
// GameData, never changed. Main thread only.
#pragma once

#include "engine/scene.h"
#include "engine/timeline.h"
#include "panels/SeedLayerDelegate.h"
#include "widgets/LoopScrollLayer.h"

class SeedLayer : public engine::Layer, public LoopScrollLayerEventDelegate {
 public:
  // Tags inside "Sprite_Win": the list and the two page arrows. Inside a page an entry's tag is its
  // seed kind.
  static constexpr int kListTag = 999;
  static constexpr int kLeftArrowTag = 643;
  static constexpr int kRightArrowTag = 642;
  static constexpr int kEntriesPerPage = 5;

  static SeedLayer* create();
  bool init() override;
  void onEnter() override;
  void update(float dt) override;

  void changeCurrentObjects(LoopScrollLayer*) override {}
  void touchEvent(LoopScrollLayer* list, engine::Touch* touch, int kind) override;
  virtual SeedLayerDelegate* getDelegate() const { return delegate; }
  virtual void setDelegate(SeedLayerDelegate* d) { delegate = d; }
  virtual int getNowSeedId() const { return nowSeedId; }
  virtual void setNowSeedId(int kind) { nowSeedId = kind; }
  virtual bool getViewMode() const { return viewMode; }
  virtual void setViewMode(bool on) { viewMode = on; }

  // Builds the list's pages from the seed counts, and the page arrows when there are two or more.
  void setSeedData();
  void onFrameEvent(const std::string& frame);

  engine::Node* getRootNode() const { return rootNode.get(); }
  engine::Node* getWindow() const;
  LoopScrollLayer* getList() const;
  // True when a point in world space lies on the panel's window.
  bool isOnWindow(engine::Vec2 worldPoint) const;

 private:
  void onCloseButton();
  void pickSeedAt(engine::Touch* touch, engine::Node* page);
  void handFingerOver(engine::Touch* touch);
  engine::Node* findEntry(LoopScrollLayer* list, engine::Node* page, int kind) const;
  void addPageArrows(engine::Node* window);

  SeedLayerDelegate* delegate = nullptr;
  int nowSeedId = 1;
  bool viewMode = false;
  engine::RefPtr<engine::Node> rootNode;
  engine::RefPtr<engine::Timeline> timeline;
};
