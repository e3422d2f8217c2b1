// The desktop host: opens the drawing surface (a window, or headless), drives the application's
// hooks and the Director's frames, maps the mouse to one finger and the arrow keys to tilt, draws
// the platform overlays, and plays scripts on a virtual clock.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawn_overlays.h"
#include "engine/application.h"
#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "sdl/sdl_renderer.h"
#include "options.h"
#include "server/game_server.h"
#include "script.h"

namespace host {

class Host {
 public:
  explicit Host(HostOptions options);
  ~Host();
  // Runs until the window closes, the script ends or quits, or a signal arrives. The exit code:
  // 0 done, 1 could not start, 2 script error.
  int run();

 private:
  struct Step {
    std::function<void()> act;
    bool endsFrame;
  };

  bool start();
  bool startServer(std::string& url);
  void startJava();
  void shutdown();
  void pollEvents();
  void runScriptFrame();
  void expand(const ScriptCommand& c);
  void waitForRealTimeWork();
  void tick(float dt);
  void drawFrame();
  void pace();

  // One finger: the overlays see it first; what they do not take goes to the game.
  void pointer(engine::TouchPhase phase, engine::Vec2 design);
  void goBackground();
  void goForeground();
  void writeScreenshot(const std::string& path, bool fromScript);
  engine::Vec2 nodeCentre(const ScriptCommand& c);
  [[noreturn]] void fail(const ScriptCommand& c, const std::string& what) const;

  HostOptions options_;
  std::string scriptName_;
  std::string outputDir_;
  bool headless_ = false;
  std::unique_ptr<engine::RenderSurface> surface_;
  std::shared_ptr<engine::View> view_;
  std::shared_ptr<DrawnOverlays> overlays_;
  std::unique_ptr<velmora::server::GameServer> server_;
  std::unique_ptr<engine::PlayLog> playLog_;
  int bridgeObserver_ = -1;
  std::unique_ptr<engine::Application> app_;
  std::shared_ptr<engine::ManualClock> clock_;
  double clockCarry_ = 0;

  std::vector<ScriptCommand> commands_;
  bool scripted_ = false;
  bool tourRuns_ = false;  // the built-in script is the game tour
  std::size_t next_ = 0;
  std::deque<Step> steps_;
  std::vector<std::string> shotsThisFrame_;
  std::vector<std::string> shotsWritten_;

  bool quit_ = false;
  bool background_ = false;
  bool fingerDown_ = false;
  bool overlayHasFinger_ = false;
  engine::Vec2 fingerAt_;
  bool mouseDown_ = false;
  int tiltX_ = 0, tiltY_ = 0;
  bool tiltChanged_ = false;
  std::chrono::steady_clock::time_point nextFrame_;
};

}  // namespace host
