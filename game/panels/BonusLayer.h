// The bonus panel: offers a reward video whose reward grows every young unit of the field at once.
// Two buttons, watch or skip; each plays the same effect sound, tells the delegate and removes the
// panel. Modal like every panel: a half-transparent black cover and a swallowing listener that
// claims every touch while it is on screen. Main thread only.
#pragma once

#include "engine/scene.h"
#include "engine/touch.h"

class BonusLayerDelegate {
 public:
  virtual ~BonusLayerDelegate() = default;
  // The player chose to watch the video; the panel removes itself right after.
  virtual void bonusLayerMovie() {}
  // The player declined; the panel removes itself right after.
  virtual void bonusLayerSkip() {}
};

class BonusLayer : public engine::ModalLayer {
 public:
  static BonusLayer* create();
  bool init() override;

  // The delegate is not owned.
  virtual BonusLayerDelegate* getDelegate() const { return delegate; }
  virtual void setDelegate(BonusLayerDelegate* d) { delegate = d; }

  // The loaded "common/BonusLayer.csb" tree, for screens and tests.
  engine::Node* getPanelNode() const { return panelNode.get(); }

 private:
  void onChoice(void (BonusLayerDelegate::*report)());

  BonusLayerDelegate* delegate = nullptr;
  engine::RefPtr<engine::Node> panelNode;
};
