// The tutorial guide: the guide character in a speech bubble, showing a few pages of text.
//
// Pages are handed over last-first (as ResourcesManager::getTutoTextList returns them) and taken
// from the end, so they appear in reading order. While on screen the guide swallows every touch;
// each finished touch turns a page, and the touch after the last page tells the delegate and
// removes the guide. Its back button (hidden in the layout) closes it the same way, report
// included, so that no step is left waiting. Main thread only.
//
// The guide stands at the bottom of the screen. A screen can name, for each page, the area of the
// screen that page talks about (world space); the guide then moves up or down, and shrinks a
// little where no band is tall enough, so that the area stays in view.
#pragma once

#include "engine/scene.h"
#include "engine/timeline.h"
#include "engine/touch.h"

#include <string>
#include <vector>

namespace engine {
class Text;
}

class NaviLayerDelegate {
 public:
  virtual ~NaviLayerDelegate() = default;
  // The player turned past the last page; the guide removes itself right after.
  virtual void naviLayerClose() {}
};

class NaviLayer : public engine::Layer {
 public:
  static NaviLayer* create();
  bool init() override;

  // The delegate is not owned; it must outlive the guide or be cleared first.
  virtual NaviLayerDelegate* getDelegate() const { return delegate; }
  virtual void setDelegate(NaviLayerDelegate* d) { delegate = d; }
  // Kept for callers; the guide itself does not read it.
  virtual bool getShowBackButton() const { return showBackButton; }
  virtual void setShowBackButton(bool show) { showBackButton = show; }

  // Appends the pages in the given order; the last one is shown first.
  void setNaviText(const std::vector<std::string>& texts);
  // The area each page talks about, in page order; the last area also holds for any later page.
  // Call before the guide enters the screen. An empty list keeps the guide at its place.
  void setPageAreas(std::vector<engine::Rect> areas);
  // The guide's character and bubble at rest, in world space, where they stand now.
  engine::Rect getGuideBox() const;

  // Timeline frame events of the guide's layout: "inEnd" starts the idle loop; others do nothing.
  void onFrameEvent(const std::string& frameEvent);

  void onEnter() override;
  void onExit() override;

  // For screens and tests: the layout's root, its timeline and the pages still to show.
  engine::Node* getRootNode() const { return rootNode.get(); }
  engine::Timeline* getTimeline() const { return timeline.get(); }
  const std::vector<std::string>& getPages() const { return pages; }

 private:
  void showNextPage();
  void placeForPage();
  void colorFirstPage();
  void turnPage();
  void onBackButton();
  engine::Text* naviText() const;

  NaviLayerDelegate* delegate = nullptr;
  engine::RefPtr<engine::Node> rootNode;
  engine::RefPtr<engine::Timeline> timeline;
  std::vector<std::string> pages;
  std::vector<engine::Rect> pageAreas;
  std::size_t pagesShown = 0;
  bool showBackButton = false;
  engine::RefPtr<engine::TouchListener> touchListener;
};
