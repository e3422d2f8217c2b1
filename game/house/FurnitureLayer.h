// The furniture panel: the pieces the player owns of one furniture type, five to a page, pages in
// a looping list, in a window at the bottom centre of the house. A tap on a picture reports the
// piece to the delegate (the house puts it in place); the panel stays open so that the player can
// try others. "Sprite_Win"/"Button_Close" plays the closing animation, whose "close" event reports
// to the delegate and removes the panel.
//
// Like the seed panel it registers no touch listener of its own: only the list (which does not
// swallow) hears touches, so a drag above the window reaches the house and moves the piece. The
// owned ids are read from GameData, never changed. The delegate is not owned. Main thread only.
#pragma once

#include <string>

#include "engine/scene.h"
#include "engine/timeline.h"
#include "house/FurnitureLayerDelegate.h"
#include "widgets/LoopScrollLayer.h"

class FurnitureLayer : public engine::Layer, public LoopScrollLayerEventDelegate {
 public:
  // The list's tag inside "Sprite_Win"; inside a page a picture's tag is its furniture id.
  static constexpr int kListTag = 999;
  static constexpr int kPiecesPerPage = 5;
  // The page arrows inside "Sprite_Win", shown with two pages or more.
  static constexpr int kLeftArrowTag = 643;
  static constexpr int kRightArrowTag = 642;

  static FurnitureLayer* create();
  bool init() override;
  void onEnter() override;

  void changeCurrentObjects(LoopScrollLayer*) override {}
  void touchEvent(LoopScrollLayer* list, engine::Touch* touch, int type) override;
  virtual FurnitureLayerDelegate* getDelegate() const { return delegate; }
  virtual void setDelegate(FurnitureLayerDelegate* d) { delegate = d; }
  virtual int getNowSeedId() const { return nowSeedId; }
  virtual void setNowSeedId(int id) { nowSeedId = id; }
  virtual bool getViewMode() const { return viewMode; }
  virtual void setViewMode(bool on) { viewMode = on; }
  virtual int getFurnitureType() const { return furnitureType; }
  virtual void setFurnitureType(int type) { furnitureType = type; }

  // Builds the list's pages from the owned pieces of furnitureType.
  void setFurnitureData();
  void onFrameEvent(const std::string& frame);

  engine::Node* getRootNode() const { return rootNode.get(); }
  engine::Node* getWindow() const;
  LoopScrollLayer* getList() const;

 private:
  void onCloseButton();
  void addPageArrows(engine::Node* window);

  FurnitureLayerDelegate* delegate = nullptr;
  int nowSeedId = 0;
  bool viewMode = false;
  int furnitureType = 1;
  engine::RefPtr<engine::Node> rootNode;
  engine::RefPtr<engine::Timeline> timeline;
};
