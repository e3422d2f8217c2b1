// The desktop host: opens the drawing surface (a window, or headless), drives the application's
// hooks and the Director's frames, maps the mouse to one finger and the arrow keys to tilt, draws
// the platform overlays, and plays scripts (script_player.h) on a virtual clock. SDL's text input
// stands for the phone's keyboard (sdl_text_input.h): while a text field has the focus, typed
// keys are text for it, not the host's own keys.
//
// In the background (B, a minimised window, a script's "background") the game gets no frames, as
// on a phone: nothing is ticked or drawn, only the clock moves.
#pragma once

#include <SDL_events.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app_factory.h"
#include "bridge_log.h"
#include "drawn_overlays.h"
#include "engine/application.h"
#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/jni.h"
#include "engine/upload_only_renderer.h"
#include "options.h"
#include "script_player.h"
#include "sdl/sdl_renderer.h"
#include "sdl_text_input.h"
#include "server/game_server.h"
#include "tilt_keys.h"

namespace host {

// Starts the process's JVM (engine::jni::startEmbeddedJavaVM, for a program that links libjvm).
using JvmStarter = JavaVM_* (*)(const engine::jni::JvmConfig& config);

class Host : private ScriptTarget {
 public:
  // `startJvm` starts the embedded JVM of a program that starts first (build/bin/velmora). Without
  // it the host uses the VM a Java runtime handed over when it loaded the game's library
  // (libvelmora.so, started from Java as a phone starts it); with neither there is no Java side.
  explicit Host(HostOptions options, JvmStarter startJvm = nullptr);
  ~Host() override;
  // Runs until the window closes, the script ends or quits, or SIGINT or SIGTERM arrives (each
  // ends as closing the window does). The exit code: 0 done, 1 could not start, 2 script error.
  int run();

 private:
  // --- start, in this order
  bool start();
  bool openSdl();
  bool openFolders();
  bool loadScript();
  void openView();
  bool openSurface();
  void openOverlays();
  void openTextInput();
  void recordSoundsAndCalls();
  void startJava();
  bool trustCertificates();
  bool startServer(std::string& url);
  bool launchApplication(const HostContext& context);
  void shutdown();

  // --- one frame
  void frame();
  void pollEvents();
  void onWindowEvent(const SDL_WindowEvent& e);
  void onMouseEvent(const SDL_Event& e);
  void onKey(const SDL_KeyboardEvent& e);
  // A key for the focused text field; false when the key is not one of the field's.
  bool textKey(const SDL_KeyboardEvent& e);
  void waitForRealTimeWork();
  void advanceClock(double seconds);
  void tick(float dt);
  // pictureWanted: a screenshot or a capture is taken of this frame.
  void drawFrame(bool pictureWanted);
  bool writeScreenshot(const std::string& path);
  void pace();

  // --- ScriptTarget, also what the keys and the mouse use
  engine::Node* scriptScene() const override;
  double frameInterval() const override;
  // One finger: the overlays see it first; what they do not take goes to the game.
  void pointer(engine::TouchPhase phase, engine::Vec2 design) override;
  bool fingerDown() const override { return fingerDown_; }
  engine::Vec2 fingerAt() const override { return fingerAt_; }
  void tilt(double x, double y, double z) override;
  void goBackground() override;
  void goForeground() override;
  bool inBackground() const override { return background_; }
  void skipFrames(long frames) override;
  bool writeDump(const std::string& path) override;
  bool textFocused() const override;
  void typeText(const std::string& utf8) override;
  void composeText(const std::string& utf8) override;
  void pressKey(TextKey key) override;
  // Passes a memory warning (the script's command, SIGUSR2) to the engine, between frames.
  void memoryWarning() override;

  bool playsBuiltInScript() const;

  HostOptions options_;
  JvmStarter startJvm_ = nullptr;
  std::string outputDir_;
  bool headless_ = false;
  std::unique_ptr<engine::RenderSurface> surface_;
  std::shared_ptr<engine::View> view_;
  std::shared_ptr<DrawnOverlays> overlays_;
  std::shared_ptr<SdlTextInput> textInput_;
  std::unique_ptr<velmora::server::GameServer> server_;
  std::unique_ptr<engine::PlayLog> playLog_;
  std::shared_ptr<BridgeLog> bridgeLog_;
  int bridgeObserver_ = -1;
  std::unique_ptr<engine::Application> app_;
  std::shared_ptr<engine::ManualClock> clock_;
  double clockCarry_ = 0;
  std::uint64_t framesDrawn_ = 0;
  std::uint64_t framesPainted_ = 0;  // of those, drawn on the surface
  engine::UploadOnlyRenderer uploadOnly_;  // what --upload-only draws with
  double heapPeak_ = 0;
  int memoryWarnings_ = 0;  // passed to the engine so far                    // bytes, sampled after every
                            // frame with --measure-heap

  std::unique_ptr<ScriptPlayer> script_;
  bool tourRuns_ = false;  // the built-in script is the game tour
  std::vector<std::string> keyShots_;  // F12 screenshots for the next drawn frame

  bool quit_ = false;
  bool background_ = false;
  bool fingerDown_ = false;
  bool overlayHasFinger_ = false;
  engine::Vec2 fingerAt_;
  bool mouseDown_ = false;
  TiltKeys tiltKeys_;
  bool tiltChanged_ = true;  // the first frame reports the resting phone
  std::chrono::steady_clock::time_point nextFrame_;
};

}  // namespace host
