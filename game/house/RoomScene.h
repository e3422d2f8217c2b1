// The house scene: always made with a physics world (gravity (0, −50), speed 6) and holding one
// RoomLayer, added when the scene enters. Counts play time while it runs once the tutorial is
// complete.
#pragma once

#include "app/PlayTimeScene.h"

class RoomScene : public PlayTimeScene {
 public:
  // A new scene with its world, or nullptr when it cannot be made.
  static RoomScene* create();
  bool init() override;
  void onEnter() override;
  void onExit() override;

  virtual void initPhysicsWorld();
  virtual int getDebugMulti() const { return debugMulti; }
  virtual void setDebugMulti(int value) { debugMulti = value; }

 protected:
  int debugMulti = 0;
};
