/*
 * Runs the game on a phone through SDL, from start-up to teardown, in one PhoneLoop object.
 * start() brings up SDL, the folders, the application and the drawing surface in an order that
 * later steps depend on, then run() repeats frame() until a quit event. A frame drains SDL's
 * events and, in the foreground, feeds the accelerometer, ticks and draws the Director, presents
 * the surface and sleeps until the next frame is due. Touch and mouse both reach the Director's
 * dispatcher as touch 0. The destructor calls stop(), which also cleans up after a start that
 * failed half-way.
 */
#include "phone_loop.h"

#include <SDL.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app_factory.h"
#include "engine/application.h"
#include "engine/audio.h"
#include "engine/capture.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/preferences.h"
#include "engine/text_input.h"
#include "sdl/sdl_renderer.h"

namespace host::phone {

namespace {

constexpr const char* kTag = "velmora";

class PhoneLoop {
 public:
  explicit PhoneLoop(const PhoneFolders& folders) : folders_(folders) {}
  ~PhoneLoop() { stop(); }

  bool start();
  void run();

 private:
  void openFolders();
  bool openSurface();
  void openAccelerometer();
  void pollEvents();
  void onTouch(const SDL_TouchFingerEvent& e);
  void onMouse(const SDL_Event& e);
  void readAccelerometer();
  void goBackground();
  void goForeground();
  void frame();
  void stop();

  PhoneFolders folders_;
  std::shared_ptr<engine::View> view_;
  std::unique_ptr<engine::RenderSurface> surface_;
  std::unique_ptr<engine::Application> app_;
  SDL_Sensor* accelerometer_ = nullptr;
  // Holds a meaningful id only while fingerDown_ is true; 0 does not stand for "no finger".
  SDL_FingerID finger_ = 0;
  bool fingerDown_ = false;
  bool mouseDown_ = false;
  bool background_ = false;
  bool quit_ = false;
  // The time the next frame is due. It moves on by whole intervals, not from the moment a frame
  // ended, so small delays do not add up.
  std::chrono::steady_clock::time_point nextFrame_;
};

bool PhoneLoop::start() {
  // A touch is one finger for the game; SDL's copy of it as a mouse would be a second one.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_SENSOR) != 0) {
    engine::log(engine::LogLevel::Error, kTag, "SDL does not start: %s", SDL_GetError());
    return false;
  }
  // Done before the application is created, so the paths and preferences are in place for its
  // constructor and hooks.
  openFolders();
  app_ = createRegisteredApplication(HostContext{});
  if (!app_) {
    engine::log(engine::LogLevel::Error, kTag, "no application is registered");
    return false;
  }
  // The surface is made after this hook, with the attributes it asks for.
  app_->initGLContextAttrs();
  if (!openSurface()) return false;
  openAccelerometer();
  if (!app_->applicationDidFinishLaunching()) {
    engine::log(engine::LogLevel::Error, kTag, "the application did not launch");
    return false;
  }
  // Pacing begins after the launch, so a slow launch does not count as late frames.
  nextFrame_ = std::chrono::steady_clock::now();
  return true;
}

void PhoneLoop::openFolders() {
  auto& files = engine::Files::instance();
  // The writable path comes first because the preferences path is built from it. The file name is
  // appended without a separator, which is why the folder must end in '/'.
  files.setWritablePath(folders_.writable);
  engine::Preferences::instance().open(files.getWritablePath() + "preferences.xml");
  files.setSearchPaths(folders_.content);
}

// The whole screen (the display's mode; a phone's window always covers it), or a 2:3 frame where
// SDL draws into memory.
bool PhoneLoop::openSurface() {
  // SDL returns null when no video driver is running, and a std::string must not be built from
  // null.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const bool offscreen = driver == "offscreen" || driver == "dummy";
  // Kept when SDL draws offscreen, and also when the display mode cannot be read or has no area.
  int w = 640, h = 960;
  SDL_DisplayMode mode;
  if (!offscreen && SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    w = mode.w;
    h = mode.h;
  }
  // The view is made before the surface because the surface options take their scale from it.
  view_ = std::make_shared<engine::View>("Velmora", engine::Size(float(w), float(h)));
  view_->setDesignResolutionFixedWidth({float(w), float(h)});
  engine::Director::instance().setView(view_);
  engine::SurfaceOptions so;
  so.width = w;
  so.height = h;
  so.scale = view_->getScale();
  so.attributes = engine::Application::getSurfaceAttributes();
  so.backend = offscreen ? engine::RenderBackend::Offscreen : engine::RenderBackend::Window;
  std::string error;
  surface_ = engine::RenderSurface::create(so, error);
  if (!surface_) {
    engine::log(engine::LogLevel::Error, kTag, "no drawing surface: %s", error.c_str());
    return false;
  }
  // The keyboard is the Java side's (JNI_OnLoad installed it); SDL's own stays closed.
  SDL_StopTextInput();
  return true;
}

void PhoneLoop::openAccelerometer() {
  // Takes the first accelerometer SDL lists. If there is none, or it does not open, accelerometer_
  // stays null and readAccelerometer() does nothing.
  for (int i = 0; i < SDL_NumSensors(); ++i) {
    if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
      accelerometer_ = SDL_SensorOpen(i);
      return;
    }
  }
}

void PhoneLoop::run() {
  while (!quit_) frame();
  // SDL_QUIT comes after the activity's pause; the hook keeps its first time stamp then.
  goBackground();
}

void PhoneLoop::frame() {
  pollEvents();
  if (background_) {
    // No frames in the background, as on a phone; wait for the activity to come back.
    SDL_WaitEventTimeout(nullptr, 100);
    // With a null pointer the wait leaves the event in the queue, for the next pollEvents() to
    // handle.
    return;
  }
  readAccelerometer();
  auto& director = engine::Director::instance();
  // The step is the nominal interval, not measured time: after a slow frame the Director still
  // gets an ordinary step, not a large one.
  const float dt = director.getAnimationInterval();
  director.tick(dt);
  auto& r = surface_->renderer();
  r.setScale(view_->getScale());
  director.render(r);
  // The camera panel's capture shows the frame just drawn.
  engine::ScreenCapture::instance().frameDrawn(
      [&r](int& w, int& h, std::vector<std::uint8_t>& rgba) { return r.readPixels(w, h, rgba); });
  r.flush();
  surface_->present();
  const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(director.getAnimationInterval()));
  nextFrame_ += interval;
  const auto now = std::chrono::steady_clock::now();
  // At 60 frames a second the limit is about 67 ms. A smaller delay is made up: sleep_until
  // returns at once until the schedule is met again.
  if (nextFrame_ < now - interval * 4) nextFrame_ = now;  // after a stall, do not race to catch up
  std::this_thread::sleep_until(nextFrame_);
}

void PhoneLoop::pollEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
      case SDL_APP_TERMINATING:
        // Only marks the end: the remaining events are still handled and this frame() runs to its
        // end before run() sees the flag.
        quit_ = true;
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        goBackground();
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        goForeground();
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        onTouch(e.tfinger);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONUP:
        onMouse(e);
        break;
      case SDL_TEXTINPUT:
        engine::TextInput::instance().insertText(e.text.text);
        break;
      default:
        break;
    }
  }
}

// The first finger down is the game's one finger until it lifts; others are not seen.
void PhoneLoop::onTouch(const SDL_TouchFingerEvent& e) {
  // SDL gives finger positions as fractions of the window, so they are scaled to the frame first:
  // x = 0.5 on a frame 1080 wide is 540.
  const engine::Size frame = view_->getFrameSize();
  const engine::Vec2 at = view_->frameToDesign({e.x * frame.width, e.y * frame.height});
  auto& touches = engine::Director::instance().getTouchDispatcher();
  // Another finger's events match neither branch. If it stays down after the first one lifts, its
  // motions are still ignored, because only a new down event starts a touch.
  if (e.type == SDL_FINGERDOWN && !fingerDown_) {
    fingerDown_ = true;
    finger_ = e.fingerId;
    touches.dispatch(engine::TouchPhase::Began, 0, at);
  } else if (fingerDown_ && e.fingerId == finger_) {
    if (e.type == SDL_FINGERUP) {
      fingerDown_ = false;
      touches.dispatch(engine::TouchPhase::Ended, 0, at);
    } else {
      touches.dispatch(engine::TouchPhase::Moved, 0, at);
    }
  }
}

// A pointer where there is no touch screen (the phone library run on a desktop).
void PhoneLoop::onMouse(const SDL_Event& e) {
  if (e.type == SDL_MOUSEMOTION) {
    // Motion without the button held is hovering, which a finger cannot do. Events SDL derives
    // from a touch carry SDL_TOUCH_MOUSEID and are dropped, since onTouch() handles the touch
    // itself.
    if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) return;
    engine::Director::instance().getTouchDispatcher().dispatch(
        engine::TouchPhase::Moved, 0, view_->frameToDesign({float(e.motion.x), float(e.motion.y)}));
    return;
  }
  if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || fingerDown_) return;
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  // Lets only a change of the button through, so a release whose press was not taken sends no
  // Ended.
  if (down == mouseDown_) return;
  mouseDown_ = down;
  engine::Director::instance().getTouchDispatcher().dispatch(
      down ? engine::TouchPhase::Began : engine::TouchPhase::Ended, 0,
      view_->frameToDesign({float(e.button.x), float(e.button.y)}));
}

void PhoneLoop::readAccelerometer() {
  if (!accelerometer_) return;
  float data[3];
  // A failed read skips this reading, as data would otherwise be dispatched uninitialised.
  if (SDL_SensorGetData(accelerometer_, data, 3) != 0) return;
  const Reading g = accelerationInG(data);
  auto& director = engine::Director::instance();
  director.getAccelerometer().dispatch({g.x, g.y, g.z, director.getTotalTime()});
}

void PhoneLoop::goBackground() {
  // The background_ test keeps the hook from running twice when run() calls this at the end and
  // the pause has already been handled.
  if (background_ || !app_) return;
  background_ = true;
  app_->applicationDidEnterBackground();
}

void PhoneLoop::goForeground() {
  if (!background_) return;
  background_ = false;
  app_->applicationWillEnterForeground();
  // Restarts the schedule, so time spent in the background does not count as late frames.
  nextFrame_ = std::chrono::steady_clock::now();
}

// Works on whatever start() got done, since the members may still be null. The order matters:
// capture writers finish and queued tasks run while the application still exists, the application
// goes before the surface, and SDL_Quit() comes last, after the sensor and the surface are gone.
void PhoneLoop::stop() {
  if (accelerometer_) SDL_SensorClose(accelerometer_);
  accelerometer_ = nullptr;
  engine::ScreenCapture::instance().waitForWriters();
  auto& director = engine::Director::instance();
  director.getTaskQueue().runPending();
  director.reset();
  app_.reset();
  engine::setAudioEngine(nullptr);
  surface_.reset();
  director.setView(nullptr);
  SDL_Quit();
}

}  // namespace

Reading accelerationInG(const float metresPerSecondSquared[3]) {
  // The sign turns the axes round and the division gives g: about 9.81 on SDL's y axis, a phone
  // held upright, becomes y = -1.
  return {-metresPerSecondSquared[0] / SDL_STANDARD_GRAVITY, -metresPerSecondSquared[1] / SDL_STANDARD_GRAVITY,
          -metresPerSecondSquared[2] / SDL_STANDARD_GRAVITY};
}

int runPhoneLoop(const PhoneFolders& folders) {
  PhoneLoop loop(folders);
  if (!loop.start()) return 1;
  loop.run();
  return 0;
}

}  // namespace host::phone
