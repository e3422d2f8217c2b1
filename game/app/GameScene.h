// The field scene: loads the field's atlases and wipe pictures when it is created and counts play
// time while it runs.
#pragma once

#include "app/PlayTimeScene.h"

class GameScene : public PlayTimeScene {
 public:
  static GameScene* create();
  bool init() override;
  void onEnter() override;
  void onExit() override;

  virtual int getDebugMulti() const { return debugMulti; }
  virtual void setDebugMulti(int value) { debugMulti = value; }

 protected:
  int debugMulti = 0;
};
