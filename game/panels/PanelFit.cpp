/*
 * Derives one uniform scale from the visible height less a margin at both ends.
 */
#include "panels/PanelFit.h"

#include <algorithm>

#include "engine/director.h"
#include "engine/node.h"

namespace PanelFit {

namespace {
constexpr float kMargin = 16;
}

void fitHeight(engine::Node* root, float height) {
  if (!root || height <= 0) return;
  const float visible = engine::Director::instance().getVisibleSize().height;
  // Visible 850, window 940: 818 / 940 gives about 0.87.
  root->setScale(std::min(1.0f, (visible - 2 * kMargin) / height));
}

}  // namespace PanelFit
