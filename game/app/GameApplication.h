// The application object: the engine calls its hooks when launching has finished, when the game
// goes to the background and when it comes back. It also carries the two entry points through
// which the Java side reports the outcome of a reward video.
#pragma once

#include "engine/application.h"

// True while the background time stamp has been written and not yet consumed, so that a second
// background hook in a row writes nothing.
extern bool isSaveTime;

class GameApplication : public engine::Application {
 public:
  GameApplication();
  ~GameApplication() override;

  void initGLContextAttrs() override;
  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;

  // A watched reward video: young units jump to the grown stage.
  static void feaver();
  // The reward video was closed early: only the music comes back.
  static void feavercancel();

 private:
  // Credits every unit with the time since "saveTime" once the tutorial is complete.
  static void creditTimeAway();
};
