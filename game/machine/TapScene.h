// The seed machine scene: one TapLayer, created when the scene enters the screen, and the
// play-time accounting of the game state once the tutorial is complete.
#pragma once

#include "app/PlayTimeScene.h"

class TapScene : public PlayTimeScene {
 public:
  static TapScene* create();
  void onEnter() override;
  void onExit() override;
};
