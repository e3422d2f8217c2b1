// A scene whose per-frame update drives the game state's play-time accounting once the tutorial
// is complete (the title and field scenes).
#pragma once

#include "engine/scene.h"

class PlayTimeScene : public engine::Scene {
 public:
  void update(float dt) override;
};
