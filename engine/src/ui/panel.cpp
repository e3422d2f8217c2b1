/*
 * Fills its own bounds with a background colour and, when clipping is on, reports them as the clip
 * rectangle.
 */
#include "engine/panel.h"

#include "engine/renderer.h"

namespace engine {

Panel* Panel::create() { return engine::create<Panel>(); }

Panel* Panel::create(Size size, bool clipping) {
  Panel* panel = create();
  panel->setContentSize(size);
  panel->setClippingEnabled(clipping);
  return panel;
}

bool Panel::getClipRect(Rect& out) const {
  // `out` is left untouched here, so callers must test the result.
  if (!clipping_) return false;
  out = Rect({0, 0}, getContentSize());
  return true;
}

void Panel::draw(Renderer& renderer, const RenderState& state) {
  if (background_.a == 0) return;
  renderer.drawRect(Rect({0, 0}, getContentSize()), background_, state);
}

}  // namespace engine
