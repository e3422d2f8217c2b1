// The logo scene: a white screen with the studio logo, which hands over to the title after 1 s.
#pragma once

#include "engine/scene.h"

class BraskScene : public engine::Scene {
 public:
  static BraskScene* create();
  bool init() override;
  void onEnter() override;
};
