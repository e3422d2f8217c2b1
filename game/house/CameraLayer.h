// The camera panel: the house's capture "screenshot.png" (from the writable folder) shown 352
// points high in a modal window, with a save button and the tweet and Facebook shares through the
// platform bridge. "Button_Close" tells the delegate and removes the panel. Modal: a black layer
// at half opacity covers the screen and a swallowing listener claims every touch while the panel
// is on screen. Main thread only.
#pragma once

#include <string>

#include "engine/scene.h"
#include "engine/touch.h"

class CameraLayerDelegate {
 public:
  virtual ~CameraLayerDelegate() = default;
  // The player closed the panel; it removes itself right after.
  virtual void cameraLayerClose() {}
};

class CameraLayer : public engine::ModalLayer {
 public:
  // The capture's file name in the writable folder.
  static constexpr const char* kScreenshotFile = "screenshot.png";
  // The height the picture is shown at, points.
  static constexpr float kPictureHeight = 352;

  static CameraLayer* create();
  bool init() override;

  // The delegate is not owned.
  virtual CameraLayerDelegate* getDelegate() const { return delegate; }
  virtual void setDelegate(CameraLayerDelegate* d) { delegate = d; }

  // The full path of the capture, and the share text with the two download links.
  static std::string screenshotPath();
  static std::string shareText();
  engine::Node* getRootNode() const { return rootNode.get(); }

 private:
  void wireButtons();
  void showCapture();

  CameraLayerDelegate* delegate = nullptr;
  engine::RefPtr<engine::Node> rootNode;
};
