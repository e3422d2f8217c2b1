/*
 * Sets up scenes and layers that fill the visible area, a layer that stops touches, and a layer
 * that draws a plain coloured rectangle. Each init starts from the visible size, which the sized
 * ColorLayer then replaces.
 */
#include "engine/scene.h"

#include "engine/director.h"
#include "engine/renderer.h"

namespace engine {

namespace {
void fillVisibleSize(Node* node) {
  node->setAnchorPoint({0, 0});
  // The position then names the lower left corner, whatever the anchor is.
  node->setIgnoreAnchorPointForPosition(true);
  node->setContentSize(Director::instance().getVisibleSize());
}
}  // namespace

Scene* Scene::create() { return engine::create<Scene>(); }
bool Scene::init() {
  fillVisibleSize(this);
  return true;
}

Layer* Layer::create() { return engine::create<Layer>(); }
bool Layer::init() {
  fillVisibleSize(this);
  return true;
}

void ModalLayer::onEnter() {
  Layer::onEnter();
  blocker_ = TouchListener::create();
  blocker_->setSwallowTouches(true);
  // Claiming each touch is what lets the swallowing listener keep it from those behind.
  blocker_->onTouchBegan = [](Touch*) { return true; };
  Director::instance().getTouchDispatcher().addListenerWithSceneGraphPriority(blocker_.get(), this);
}

void ModalLayer::onExit() {
  if (blocker_) {
    // The listener is bound to one stay in the scene: onEnter makes a new one each time.
    Director::instance().getTouchDispatcher().removeListener(blocker_.get());
    blocker_.reset();
  }
  Layer::onExit();
}

ColorLayer* ColorLayer::create(Color4B color) { return engine::create<ColorLayer>(color); }
ColorLayer* ColorLayer::create(Color4B color, float width, float height) {
  return engine::create<ColorLayer>(color, width, height);
}

bool ColorLayer::init(Color4B color) {
  Layer::init();
  setColor({color.r, color.g, color.b});
  // The alpha becomes the node's opacity, so it fades and cascades like that of other nodes.
  setOpacity(color.a);
  return true;
}

bool ColorLayer::init(Color4B color, float width, float height) {
  init(color);
  // Must follow init, which sets the visible size.
  setContentSize({width, height});
  return true;
}

void ColorLayer::draw(Renderer& renderer, const RenderState& state) {
  const Color3B c = getDisplayedColor();
  renderer.drawRect(Rect({0, 0}, getContentSize()), {c.r, c.g, c.b, state.opacity}, state);
}

}  // namespace engine
