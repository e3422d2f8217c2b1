// The discovery panel: announces a unit kind harvested for the first time, with its large picture,
// number, name and explanation, two share buttons and a back button.
//
// Modal: a half-transparent black layer covers the screen and a swallowing listener claims every
// touch while the panel is on screen. The layout's "animation0" announces the unit; its frame event
// "logoEnd" starts the idle loop "animation1" and, at tutorial step 1, the guide of the tutorial's
// second step. At step 1 the back button waits for "logoEnd", so the tutorial cannot lose its guide.
// The share buttons work once the tutorial is complete: they capture the screen and open a share
// dialog when the capture arrives, if the panel is still on screen then. Main thread only.
#pragma once

#include <string>

#include "engine/scene.h"
#include "engine/timeline.h"
#include "engine/touch.h"
#include "field/NaviLayer.h"

namespace engine {
class Sprite;
}

class DiscoveryLayerDelegate {
 public:
  virtual ~DiscoveryLayerDelegate() = default;
  // The back button was pressed; the panel removes itself right after.
  virtual void discoveryLayerClose() {}
};

class DiscoveryLayer : public engine::ModalLayer, public NaviLayerDelegate {
 public:
  static DiscoveryLayer* create();
  bool init() override;

  // The tutorial guide shown at "logoEnd" was closed: at step 2 the pointer shows the back button.
  void naviLayerClose() override;
  // The delegate is not owned.
  virtual DiscoveryLayerDelegate* getDelegate() const { return delegate; }
  virtual void setDelegate(DiscoveryLayerDelegate* d) { delegate = d; }
  // The unit kind shown; its large picture and number are drawn when the panel enters the screen.
  virtual int getGrowType() const { return growType; }
  virtual void setGrowType(int kind) { growType = kind; }
  virtual std::string getUnitName() const { return unitName; }
  virtual void setUnitName(std::string name) { unitName = std::move(name); }
  virtual std::string getUnitExplain() const { return unitExplain; }
  virtual void setUnitExplain(std::string explain) { unitExplain = std::move(explain); }

  // Timeline frame events of "new/NewNode.csb": "logoEnd" (see above); others do nothing.
  void onFrameEvent(const std::string& frameEvent);

  void onEnter() override;

  // The text both share buttons send: the announcement and the two download links.
  static std::string shareMessage();
  // The capture file the share dialogs are given, in the writable folder.
  static constexpr const char* kCaptureFile = "screenshot.png";

  // For screens and tests: the layout's root, its timeline, the tutorial pointer once shown.
  engine::Node* getRootNode() const { return rootNode.get(); }
  engine::Timeline* getTimeline() const { return timeline.get(); }
  engine::Sprite* getPointer() const { return pointer.get(); }

 private:
  enum class ShareTarget { Facebook, Twitter };
  void wireButtons();
  void onBackButton();
  void onShareButton(ShareTarget target);
  void onCaptured(ShareTarget target, bool succeeded);
  std::string layoutPath(const char* pattern) const;

  DiscoveryLayerDelegate* delegate = nullptr;
  int growType = 0;
  std::string unitName;
  std::string unitExplain;
  engine::RefPtr<engine::Timeline> timeline;
  engine::RefPtr<engine::Node> rootNode;
  engine::RefPtr<engine::Sprite> pointer;
};
