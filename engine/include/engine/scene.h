// Scenes and layers.
//
// A Scene is the root of what the Director runs; a Layer is a full-screen grouping node; a
// ColorLayer fills its content size with one colour. All three ignore the anchor for positioning
// and are created with the visible size.
#pragma once

#include <memory>

#include "engine/node.h"
#include "engine/touch.h"

namespace engine {

// Something a scene owns and the Director advances once per frame while the scene runs, after
// the actions (the physics world of physics.h).
class SceneSimulation {
 public:
  virtual ~SceneSimulation() = default;
  // dt: real seconds since the previous frame.
  virtual void advance(float dt) = 0;
};

class Scene : public Node {
 public:
  static Scene* create();
  bool init() override;

  // The scene owns its simulation; setting one replaces (and destroys) the previous one.
  void setSimulation(std::unique_ptr<SceneSimulation> simulation) { simulation_ = std::move(simulation); }
  SceneSimulation* getSimulation() const { return simulation_.get(); }

 private:
  std::unique_ptr<SceneSimulation> simulation_;
};

class Layer : public Node {
 public:
  static Layer* create();
  bool init() override;
};

// A layer for modal panels: while it runs it claims every touch that reaches it, so nothing drawn
// beneath it hears one. Its own buttons, drawn above it, still take theirs first. A subclass that
// overrides onEnter or onExit calls this class's hook.
class ModalLayer : public Layer {
 public:
  void onEnter() override;
  void onExit() override;

 private:
  RefPtr<TouchListener> blocker_;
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
