// Scenes and layers.
//
// A Scene is the root of what the Director runs; a Layer is a full-screen grouping node; a
// ColorLayer fills its content size with one colour. All three ignore the anchor for positioning
// and are created with the visible size.
#pragma once

#include "engine/node.h"

namespace engine {

class Scene : public Node {
 public:
  static Scene* create();
  bool init() override;
};

class Layer : public Node {
 public:
  static Layer* create();
  bool init() override;
};

class ColorLayer : public Layer {
 public:
  static ColorLayer* create(Color4B color);
  static ColorLayer* create(Color4B color, float width, float height);
  using Layer::init;
  bool init(Color4B color);
  bool init(Color4B color, float width, float height);
  void draw(Renderer& renderer, const RenderState& state) override;
};

}  // namespace engine
