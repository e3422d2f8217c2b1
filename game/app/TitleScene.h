// The title scene: holds the title screen and counts play time while it runs.
#pragma once

#include "app/PlayTimeScene.h"

class TitleScene : public PlayTimeScene {
 public:
  static TitleScene* create();
  void onEnter() override;
};
