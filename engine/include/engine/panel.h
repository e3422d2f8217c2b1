// Panel: a grouping node with an optional background colour that can clip its children.
//
// With clipping on, the panel's children (and their subtrees) are drawn only inside the panel's
// content rectangle, and buttons under it take no touches outside it.
#pragma once

#include "engine/node.h"

namespace engine {

class Panel : public Node {
 public:
  static Panel* create();
  // A panel of `size`, clipping or not.
  static Panel* create(Size size, bool clipping);
  bool init() override { return true; }

  void setClippingEnabled(bool on) { clipping_ = on; }
  bool isClippingEnabled() const { return clipping_; }
  // A colour with alpha 0 (the default) draws no background.
  void setBackgroundColor(Color4B color) { background_ = color; }
  Color4B getBackgroundColor() const { return background_; }

  bool getClipRect(Rect& out) const override;
  void draw(Renderer& renderer, const RenderState& state) override;

 private:
  bool clipping_ = false;
  Color4B background_{0, 0, 0, 0};
};

}  // namespace engine
