#include "host.h"

#include <SDL.h>
#include <malloc.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "app_factory.h"
#include "builtin_scripts.h"
#include "engine/capture.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/jni.h"
#include "engine/memory_warning.h"
#include "engine/overlays.h"
#include "engine/preferences.h"
#include "engine/realtime_work.h"
#include "engine/scene.h"
#include "engine/text_input.h"
#include "fonts.h"
#include "locations.h"
#include "quiet_alsa.h"
#include "state_dump.h"

#include <velmora/build_settings.h>

namespace host {

namespace fs = std::filesystem;

namespace {

void pushKey(Uint32 type, SDL_Keycode key) {
  SDL_Event e{};
  e.type = type;
  e.key.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&e);
}

// Set by SIGINT and SIGTERM; the frame loop ends at the next frame and quits as closing the
// window does.
std::atomic<bool> g_stop{false};
extern "C" void onStopSignal(int) { g_stop = true; }

// Set by SIGUSR2, the desktop's memory warning; the frame loop passes it to the engine.
std::atomic<bool> g_memoryWarning{false};
extern "C" void onMemorySignal(int) { g_memoryWarning = true; }

void catchMemorySignal() {
  struct sigaction action {};
  action.sa_handler = onMemorySignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR2, &action, nullptr);
}

// The heap in use now: small blocks and large mapped ones, in bytes.
double heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks) + double(info.hblkhd);
}

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // A second signal ends the program at once, for a run that no longer reaches its frame loop.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// How long a fast script waits for real-time work before it gives up.
constexpr auto kRealTimeWorkLimit = std::chrono::seconds(120);

// A 2:3 frame that fits the usable screen height (at most 640 x 960).
void fitScreen(int& w, int& h) {
  w = 640;
  h = 960;
  SDL_Rect usable;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
    h = std::min(960, int(usable.h * 0.9) / 3 * 3);
    w = h * 2 / 3;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The drawing surface for the dump: SDL's renderer name and, on OpenGL, what the driver gave.
std::string surfaceJson(const engine::RenderSurface& surface) {
  std::string json = "{\"renderer\":\"" + surface.rendererName() + "\"";
  engine::SurfaceAttributes a;
  if (surface.glAttributes(a)) {
    json += ",\"red\":" + std::to_string(a.red) + ",\"green\":" + std::to_string(a.green) +
            ",\"blue\":" + std::to_string(a.blue) + ",\"alpha\":" + std::to_string(a.alpha) +
            ",\"depth\":" + std::to_string(a.depth) + ",\"stencil\":" + std::to_string(a.stencil);
  }
  return json + "}";
}

}  // namespace

Host::Host(HostOptions options, JvmStarter startJvm) : options_(std::move(options)), startJvm_(startJvm) {}

Host::~Host() { shutdown(); }

int Host::run() {
  if (!start()) {
    shutdown();
    return 1;
  }
  int code = 0;
  try {
    while (!quit_ && !g_stop) frame();
  } catch (const ScriptError& e) {
    std::cerr << "velmora: " << e.what() << "\n";
    code = 2;
  }
  if (code == 0 && app_) goBackground();
  if (code == 0 && script_ && !script_->screenshotsWritten().empty()) {
    std::cout << "velmora: screenshots in " << outputDir_ << ":\n";
    for (const auto& s : script_->screenshotsWritten()) std::cout << "  " << s << "\n";
  }
  shutdown();
  return code;
}

// --- start ----------------------------------------------------------------------------------------

bool Host::start() {
  g_stop = false;
  // Before SDL starts: SDL installs its own handlers only where none is set.
  catchStopSignals();
  catchMemorySignal();
  silenceAlsaErrors();
  tourRuns_ = playsBuiltInScript() && hasRegisteredApplication() && !options_.demoApp;
  if (!openSdl() || !openFolders() || !loadScript()) return false;
  openView();
  openOverlays();
  openTextInput();
  // Before the call observers: the Java side's own settings are no platform call of the game's.
  if (!options_.noJava) startJava();
  recordSoundsAndCalls();
  HostContext context;
  return trustCertificates() && startServer(context.serverUrl) && launchApplication(context);
}

// With --ca-bundle the game's https requests trust that file's authorities instead of the system's;
// with --http-proxy they go through that proxy.
bool Host::trustCertificates() {
  if (options_.caBundle.empty() && !options_.httpProxy) return true;
  if (!options_.caBundle.empty() && !std::ifstream(options_.caBundle)) {
    std::cerr << "velmora: cannot read the certificate bundle " << options_.caBundle << "\n";
    return false;
  }
  engine::setHttpBackend(std::make_shared<engine::CurlHttpBackend>(options_.caBundle, options_.httpProxy));
  return true;
}

bool Host::playsBuiltInScript() const {
  return options_.scriptFile.empty() && (options_.tour || (!haveDisplay() && !options_.headless));
}

bool Host::openSdl() {
  headless_ = options_.headless || !haveDisplay();
  // An SDL_VIDEODRIVER the user set wins over this hint.
  if (headless_) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // A long composition (a dozen kana) comes whole, not cut at SDL's 31-byte event text.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    std::cerr << "velmora: SDL does not start: " << SDL_GetError() << "\n";
    return false;
  }
  return true;
}

// The writable folder (the save, the preferences, the server's store), the content search path and
// the screenshot folder. The tour never plays on the player's own save: without --data-dir it gets
// a temporary folder.
bool Host::openFolders() {
  std::string dataDir = options_.dataDir;
  if (dataDir.empty() && playsBuiltInScript()) {
    dataDir = makeTemporaryFolder();
    if (dataDir.empty()) {
      std::cerr << "velmora: cannot make a temporary folder for the built-in script\n";
      return false;
    }
    std::cout << "velmora: " << (tourRuns_ ? "the tour" : "the demo script") << " plays in the temporary folder "
              << dataDir << "\n";
  }
  if (dataDir.empty()) dataDir = defaultDataDir();
  std::error_code ec;
  if (!fs::exists(dataDir, ec)) {
    fs::create_directories(dataDir, ec);
    // The player's folder: the save, the preferences (which keep the sign-up answer) and the
    // in-process server's store are no one else's to read.
    fs::permissions(dataDir, fs::perms::owner_all, ec);
  }
  if (!fs::is_directory(dataDir, ec)) {
    std::cerr << "velmora: cannot use " << dataDir << " as the writable folder\n";
    return false;
  }
  auto& files = engine::Files::instance();
  files.setWritablePath(fs::absolute(dataDir, ec).string());
  engine::Preferences::instance().open(files.getWritablePath() + "preferences.xml");
  std::vector<std::string> search;
  for (const auto& d : options_.contentDirs) search.push_back(fs::absolute(d, ec).string() + "/");
  for (const auto& d : buildContentDirs()) search.push_back(d);
  files.setSearchPaths(search);

  outputDir_ = options_.screenshotDir.empty() ? files.getWritablePath() : options_.screenshotDir;
  fs::create_directories(outputDir_, ec);
  if (outputDir_.back() != '/') outputDir_ += '/';
  return true;
}

// A script from --script, or the built-in one (the game's tour, or the engine demo's script);
// either runs on a virtual wall clock.
bool Host::loadScript() {
  std::string name, source;
  if (!options_.scriptFile.empty()) {
    const auto text = readFile(options_.scriptFile);
    if (!text) {
      std::cerr << "velmora: cannot read the script " << options_.scriptFile << "\n";
      return false;
    }
    name = options_.scriptFile;
    source = *text;
  } else if (playsBuiltInScript()) {
    name = tourRuns_ ? "tour" : "demo";
    source = tourRuns_ ? gameTourScript() : demoScript();
    if (!options_.tour)
      std::cout << (tourRuns_ ? "velmora: no display; playing the tour of the game headless\n"
                              : "velmora: no display; playing the engine demo's script headless\n");
  } else {
    return true;
  }
  try {
    ScriptTarget& target = *this;
    script_ = std::make_unique<ScriptPlayer>(name, parseScript(source, name), outputDir_, target, options_.fast);
  } catch (const ScriptError& e) {
    std::cerr << "velmora: " << e.what() << "\n";
    return false;
  }
  clock_ = std::make_shared<engine::ManualClock>(options_.clockStart.value_or(engine::SystemClock().now()));
  engine::setWallClock(clock_);
  return true;
}

// The view at the frame size.
void Host::openView() {
  int w = options_.width, h = options_.height;
  if (w == 0) {
    w = 640;
    h = 960;
    if (!headless_) fitScreen(w, h);
  }
  view_ = std::make_shared<engine::View>("Velmora", engine::Size(float(w), float(h)));
  view_->setDesignResolutionFixedWidth({float(w), float(h)});
  engine::Director::instance().setView(view_);
}

// The drawing surface (a window, or offscreen) at the view's frame size, with the attributes the
// application asked for in its initGLContextAttrs hook.
bool Host::openSurface() {
  engine::SurfaceOptions so;
  so.width = int(view_->getFrameSize().width);
  so.height = int(view_->getFrameSize().height);
  so.scale = view_->getScale();
  so.attributes = engine::Application::getSurfaceAttributes();
  so.backend = options_.software ? engine::RenderBackend::Software
               : headless_       ? engine::RenderBackend::Offscreen
                                 : engine::RenderBackend::Window;
  // Nothing is drawn on it: the smallest memory surface, so its pixels cost nothing either.
  if (options_.uploadOnly) {
    so.width = so.height = 1;
    so.backend = engine::RenderBackend::Software;
  }
  std::string error;
  surface_ = engine::RenderSurface::create(so, error);
  if (!surface_) {
    std::cerr << "velmora: no drawing surface: " << error << "\n";
    return false;
  }
  if (so.backend != surface_->backend())
    std::cerr << "velmora: " << error << "; drawing with the software renderer\n";
  // SDL starts text input with the window on some platforms; here only a focused field starts it.
  SDL_StopTextInput();
  setDumpProvider("surface", [this] { return surfaceJson(*surface_); });
  if (options_.measureHeap) {
    uploadOnly_.setUploadProbe([this] { heapPeak_ = std::max(heapPeak_, heapInUse()); });
    setDumpProvider("heap", [this] {
      const double mib = 1024.0 * 1024.0;
      return "{\"inUseMiB\":" + std::to_string(heapInUse() / mib) +
             ",\"peakMiB\":" + std::to_string(std::max(heapPeak_, heapInUse()) / mib) +
             ",\"pictureUploads\":" + std::to_string(uploadOnly_.uploadCount()) + "}";
    });
  }
  return true;
}

void Host::openOverlays() {
  const std::string font = findDefaultFontPath();
  if (font.empty()) std::cerr << "velmora: no font found; the overlays show no text\n";
  overlays_ = std::make_shared<DrawnOverlays>(font);
  engine::setOverlays(overlays_);
}

// The keyboard of the game's text fields, with the clipboard the state dump shows.
void Host::openTextInput() {
  textInput_ = std::make_shared<SdlTextInput>(view_, !headless_);
  engine::TextInput::instance().setBackend(textInput_);
  setDumpProvider("textInput", [input = textInput_] { return textInputJson(input->clipboard()); });
}

// What the state dump lists since the previous dump: the sounds started (through the process's
// sound engine, SDL's dummy driver when there is no sound card) and every platform call, with or
// without a JVM behind it; and the frames so far.
void Host::recordSoundsAndCalls() {
  playLog_ = std::make_unique<engine::PlayLog>();
  setDumpProvider("sounds", [this] {
    std::string json = playedSoundsJson(playLog_->entries());
    playLog_->clear();
    return json;
  });
  bridgeLog_ = std::make_shared<BridgeLog>();
  bridgeObserver_ = engine::jni::addCallObserver([log = bridgeLog_](const engine::jni::CallRecord& r) { log->add(r); });
  setDumpProvider("bridge", [log = bridgeLog_] { return log->take(); });
  setDumpProvider("frames", [this] {
    return "{\"ticked\":" + std::to_string(engine::Director::instance().getFrameCount()) +
           ",\"drawn\":" + std::to_string(framesDrawn_) + ",\"painted\":" + std::to_string(framesPainted_) +
           ",\"memoryWarnings\":" + std::to_string(memoryWarnings_) + "}";
  });
}

// The Java side: the embedded JVM started with the desktop jar, or the VM of the Java runtime that
// loaded the library (which bound the natives in its JNI_OnLoad; binding them again changes
// nothing). Either way the Java side learns its folders and whether it may start desktop programs.
void Host::startJava() {
  const std::string writable = engine::Files::instance().getWritablePath();
  const std::string output = writable + "java";
  std::error_code ec;
  fs::create_directories(output, ec);
  const std::vector<std::pair<std::string, std::string>> properties = {
      {"velmora.outputDir", output},
      {"velmora.writableDir", writable},
      // Scripted and headless runs start no desktop programs (mail, notifications).
      {"velmora.desktopSession", headless_ || script_ ? "off" : "on"}};
  if (engine::jni::getJavaVM()) {
    for (const auto& [key, value] : properties)
      engine::jni::callStaticString("java/lang/System", "setProperty",
                                    "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", {key, value});
  } else {
    if (!startJvm_) {
      std::cerr << "velmora: no Java VM; platform calls take their defaults\n";
      return;
    }
    const std::string jar = desktopJar();
    if (jar.empty()) {
      std::cerr << "velmora: no desktop jar next to the program; platform calls take their defaults\n";
      return;
    }
    engine::jni::JvmConfig config;
    config.classPath = {jar};
    for (const auto& [key, value] : properties) config.options.push_back("-D" + key + "=" + value);
    // SIGINT and SIGTERM stay the host's: the JVM's own handlers would exit the process from a JVM
    // thread while the main thread is still drawing.
    config.options.push_back("-Xrs");
    JavaVM_* vm = startJvm_(config);
    if (!vm) {
      std::cerr << "velmora: the Java VM does not start; platform calls take their defaults\n";
      return;
    }
    engine::jni::setJavaVM(vm);
  }
  if (const auto status = engine::jni::bindOverlayNatives(velmora::build::kJavaActivityClass);
      status != engine::jni::Status::kOk)
    std::cerr << "velmora: the overlay natives are not bound: " << engine::jni::toString(status) << "\n";
  // The activity's keyboard natives are bound so the Java side can type, but the Java backend is
  // not installed: on the desktop the host's own keyboard is the text input backend.
  if (const auto status = engine::jni::bindTextInputNatives(velmora::build::kJavaActivityClass, false);
      status != engine::jni::Status::kOk)
    std::cerr << "velmora: the keyboard natives are not bound: " << engine::jni::toString(status) << "\n";
}

bool Host::startServer(std::string& url) {
  if (!options_.serverUrl.empty()) {
    url = options_.serverUrl;
    return true;
  }
  velmora::server::ServerConfig config;
  config.port = 0;
  config.dataDir = fs::path(engine::Files::instance().getWritablePath()) / "server";
  config.threads = 2;
  config.accessLog = "";
  server_ = std::make_unique<velmora::server::GameServer>(config);
  std::string error;
  if (!server_->start(&error)) {
    std::cerr << "velmora: the game server does not start: " << error << "\n";
    server_.reset();
    return false;
  }
  url = server_->baseUrl();
  std::cout << "velmora: game server at " << url << "\n";
  return true;
}

bool Host::launchApplication(const HostContext& context) {
  // The engine demo's script plays the demo application's screen; the tour plays the game.
  const bool demoScriptRuns = playsBuiltInScript() && !tourRuns_;
  app_ = createApplication(context, options_.demoApp || demoScriptRuns);
  // The surface is made after this hook, with the attributes it asks for.
  app_->initGLContextAttrs();
  if (!openSurface()) return false;
  if (!app_->applicationDidFinishLaunching()) {
    std::cerr << "velmora: the application did not launch\n";
    return false;
  }
  nextFrame_ = std::chrono::steady_clock::now();
  return true;
}

void Host::shutdown() {
  setDumpProvider("bridge", nullptr);
  setDumpProvider("frames", nullptr);
  setDumpProvider("surface", nullptr);
  setDumpProvider("textInput", nullptr);
  if (bridgeObserver_ >= 0) engine::jni::removeCallObserver(bridgeObserver_);
  bridgeObserver_ = -1;
  if (!surface_ && !app_) {
    SDL_Quit();
    return;
  }
  engine::ScreenCapture::instance().waitForWriters();
  auto& director = engine::Director::instance();
  director.getTaskQueue().runPending();
  director.reset();
  engine::setOverlays(nullptr);
  engine::TextInput::instance().setBackend(nullptr);
  textInput_.reset();
  app_.reset();
  if (server_) server_->stop();
  server_.reset();
  setDumpProvider("sounds", nullptr);
  playLog_.reset();
  engine::setAudioEngine(nullptr);
  overlays_.reset();
  surface_.reset();
  director.setView(nullptr);
  engine::setWallClock(nullptr);
  SDL_Quit();
}

// --- frames ---------------------------------------------------------------------------------------

// Script commands act on the frame just ticked (the first scene has entered by then); the frame
// is still drawn after the last one, so a screenshot just before "quit" is kept. In the background
// only the clock moves, and a frame is drawn only for a picture someone asked for.
void Host::frame() {
  pollEvents();
  waitForRealTimeWork();
  const float dt = engine::Director::instance().getAnimationInterval();
  advanceClock(dt);
  if (!background_) tick(dt);
  if (script_ && !quit_ && !script_->playFrame()) quit_ = true;
  const bool pictureWanted = !keyShots_.empty() || (script_ && script_->wantsScreenshots()) ||
                             engine::ScreenCapture::instance().queued() > 0;
  if (!background_ || pictureWanted) drawFrame(pictureWanted);
  if (g_memoryWarning.exchange(false)) memoryWarning();
  if (options_.measureHeap) heapPeak_ = std::max(heapPeak_, heapInUse());
  pace();
}

void Host::waitForRealTimeWork() {
  if (!script_ || !options_.fast) return;
  const auto start = std::chrono::steady_clock::now();
  while (engine::RealTimeWork::pending() > 0) {
    if (std::chrono::steady_clock::now() - start > kRealTimeWorkLimit) {
      std::cerr << "velmora: real-time work did not finish; going on\n";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The virtual wall clock moves by game time, also while the game is in the background.
void Host::advanceClock(double seconds) {
  if (!clock_) return;
  clockCarry_ += seconds;
  const auto whole = std::int64_t(clockCarry_);
  if (whole > 0) {
    clock_->advance(whole);
    clockCarry_ -= double(whole);
  }
}

void Host::skipFrames(long frames) {
  for (long i = 0; i < frames; ++i) advanceClock(frameInterval());
}

void Host::tick(float dt) {
  // Held keys report every frame; releasing the last one reports the upright phone once, and a
  // script's tilt stays until a key is used again.
  if (tiltChanged_ || tiltKeys_.anyHeld()) {
    tiltChanged_ = false;
    const engine::Acceleration a = tiltKeys_.reading();
    tilt(a.x, a.y, a.z);
  }
  engine::Director::instance().tick(dt);
  overlays_->update(dt);
}

void Host::memoryWarning() {
  engine::receiveMemoryWarning();
  ++memoryWarnings_;
}

void Host::drawFrame(bool pictureWanted) {
  const bool skipDrawing = options_.drawShotsOnly && script_ && options_.fast && !pictureWanted;
  if (options_.uploadOnly || skipDrawing) {
    engine::Director::instance().render(uploadOnly_);
    overlays_->draw(uploadOnly_, view_->getVisibleSize());
    ++framesDrawn_;
    if (script_) script_->writeScreenshots([](const std::string&) { return false; });
    keyShots_.clear();
    return;
  }
  auto& r = surface_->renderer();
  r.setScale(view_->getScale());
  engine::Director::instance().render(r);
  // The game's captures show the scene; the overlays belong to the platform.
  engine::ScreenCapture::instance().frameDrawn(
      [&r](int& w, int& h, std::vector<std::uint8_t>& rgba) { return r.readPixels(w, h, rgba); });
  overlays_->draw(r, view_->getVisibleSize());
  r.flush();
  ++framesDrawn_;
  ++framesPainted_;
  if (script_) script_->writeScreenshots([this](const std::string& path) { return writeScreenshot(path); });
  for (const std::string& path : keyShots_) {
    if (writeScreenshot(path)) {
      std::cout << "velmora: screenshot " << path << "\n";
    } else {
      std::cerr << "velmora: cannot write the screenshot " << path << "\n";
    }
  }
  keyShots_.clear();
  surface_->present();
}

bool Host::writeScreenshot(const std::string& path) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  return surface_->renderer().readPixels(w, h, rgba) && engine::writePng(path, w, h, rgba);
}

void Host::pace() {
  if (script_ && options_.fast && !script_->paced()) return;
  const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(frameInterval()));
  nextFrame_ += interval;
  const auto now = std::chrono::steady_clock::now();
  if (nextFrame_ < now - interval * 4) nextFrame_ = now;  // after a stall, do not race to catch up
  std::this_thread::sleep_until(nextFrame_);
}

// --- input ----------------------------------------------------------------------------------------

void Host::pollEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_WINDOWEVENT:
        onWindowEvent(e.window);
        break;
      case SDL_RENDER_DEVICE_RESET:
        // The device lost its textures: every picture is decoded and uploaded again when drawn.
        surface_->renderer().forgetUploads();
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONUP:
        onMouseEvent(e);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        onKey(e.key);
        break;
      case SDL_TEXTINPUT:
        engine::TextInput::instance().insertText(e.text.text);
        break;
      case SDL_TEXTEDITING:
        engine::TextInput::instance().setComposition(e.edit.text, e.edit.start);
        break;
      case SDL_TEXTEDITING_EXT:
        engine::TextInput::instance().setComposition(e.editExt.text, e.editExt.start);
        SDL_free(e.editExt.text);
        break;
      default:
        break;
    }
  }
  if (g_stop) quit_ = true;
}

// A window that is minimised or loses focus is a phone game sent to the background; a scripted run
// keeps to its script.
void Host::onWindowEvent(const SDL_WindowEvent& e) {
  if (headless_ || script_) return;
  if (e.event == SDL_WINDOWEVENT_MINIMIZED || e.event == SDL_WINDOWEVENT_FOCUS_LOST) {
    goBackground();
  } else if (e.event == SDL_WINDOWEVENT_RESTORED || e.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
    goForeground();
  }
}

void Host::onMouseEvent(const SDL_Event& e) {
  if (e.type == SDL_MOUSEMOTION) {
    if (mouseDown_) pointer(engine::TouchPhase::Moved, view_->frameToDesign({float(e.motion.x), float(e.motion.y)}));
    return;
  }
  if (e.button.button != SDL_BUTTON_LEFT) return;
  const engine::Vec2 at = view_->frameToDesign({float(e.button.x), float(e.button.y)});
  if (e.type == SDL_MOUSEBUTTONDOWN && !fingerDown_) {
    mouseDown_ = true;
    pointer(engine::TouchPhase::Began, at);
  } else if (e.type == SDL_MOUSEBUTTONUP && mouseDown_) {
    mouseDown_ = false;
    pointer(engine::TouchPhase::Ended, at);
  }
}

// While a text field has the focus the keys type into it: B and the arrows do nothing of their
// own then (a released arrow still ends its tilt), F12 still takes a screenshot.
void Host::onKey(const SDL_KeyboardEvent& e) {
  if (textKey(e)) return;
  if (e.repeat) return;
  const bool down = e.type == SDL_KEYDOWN;
  const SDL_Keycode k = e.keysym.sym;
  const bool typing = textFocused();
  if (down && k == SDLK_F12) {
    keyShots_.push_back(outputDir_ + "screenshot-" + std::to_string(engine::Director::instance().getFrameCount()) +
                        ".png");
  } else if (down && typing) {
    return;
  } else if (down && k == SDLK_b) {
    background_ ? goForeground() : goBackground();
  } else if (k == SDLK_LEFT || k == SDLK_RIGHT || k == SDLK_UP || k == SDLK_DOWN) {
    using Arrow = TiltKeys::Arrow;
    tiltKeys_.press(k == SDLK_LEFT    ? Arrow::Left
                    : k == SDLK_RIGHT ? Arrow::Right
                    : k == SDLK_UP    ? Arrow::Up
                                      : Arrow::Down,
                    down);
    tiltChanged_ = true;
  }
}

// The erase key (repeating while held) and Return go to the focused field.
bool Host::textKey(const SDL_KeyboardEvent& e) {
  if (e.type != SDL_KEYDOWN || !textFocused()) return false;
  auto& input = engine::TextInput::instance();
  switch (e.keysym.sym) {
    case SDLK_BACKSPACE:
      input.deleteBackward();
      return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (!e.repeat) input.submit();
      return true;
    default:
      return false;
  }
}

// --- what scripts act on --------------------------------------------------------------------------

engine::Node* Host::scriptScene() const { return engine::Director::instance().getRunningScene(); }

double Host::frameInterval() const { return engine::Director::instance().getAnimationInterval(); }

void Host::pointer(engine::TouchPhase phase, engine::Vec2 design) {
  auto& touches = engine::Director::instance().getTouchDispatcher();
  fingerAt_ = design;
  if (phase == engine::TouchPhase::Began) {
    fingerDown_ = true;
    overlayHasFinger_ = overlays_->touch(phase, design);
    if (!overlayHasFinger_) touches.dispatch(phase, 0, design);
    return;
  }
  if (overlayHasFinger_) {
    overlays_->touch(phase, design);
  } else {
    touches.dispatch(phase, 0, design);
  }
  if (phase == engine::TouchPhase::Ended || phase == engine::TouchPhase::Cancelled) {
    fingerDown_ = false;
    overlayHasFinger_ = false;
  }
}

void Host::tilt(double x, double y, double z) {
  auto& director = engine::Director::instance();
  director.getAccelerometer().dispatch({x, y, z, director.getTotalTime()});
}

void Host::goBackground() {
  if (background_) return;
  background_ = true;
  app_->applicationDidEnterBackground();
}

void Host::goForeground() {
  if (!background_) return;
  background_ = false;
  app_->applicationWillEnterForeground();
}

bool Host::textFocused() const { return engine::TextInput::instance().focused() != nullptr; }

// As a keyboard types: a letter or digit is a key press too (which the host must not take for its
// own key), then the text; each goes through SDL's queue and reaches the game in the next frame.
void Host::typeText(const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t end = i + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    const std::string character = utf8.substr(i, end - i);
    const char c = character.size() == 1 ? char(std::tolower(static_cast<unsigned char>(character[0]))) : 0;
    const bool isKey = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (isKey) pushKey(SDL_KEYDOWN, SDL_Keycode(c));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, character.c_str(), sizeof(text.text.text));
    SDL_PushEvent(&text);
    if (isKey) pushKey(SDL_KEYUP, SDL_Keycode(c));
    i = end;
  }
}

// As an input method does: the composition with the cursor at its end; one too long for SDL's
// event text comes as an extended event holding its own copy (freed where it is handled).
void Host::composeText(const std::string& utf8) {
  int characters = 0;
  for (const char c : utf8) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  SDL_Event e{};
  if (utf8.size() < sizeof(e.edit.text)) {
    e.type = SDL_TEXTEDITING;
    std::memcpy(e.edit.text, utf8.c_str(), utf8.size() + 1);
    e.edit.start = characters;
  } else {
    e.type = SDL_TEXTEDITING_EXT;
    e.editExt.text = SDL_strdup(utf8.c_str());
    e.editExt.start = characters;
  }
  SDL_PushEvent(&e);
}

void Host::pressKey(TextKey key) {
  const SDL_Keycode k = key == TextKey::Return ? SDLK_RETURN : SDLK_BACKSPACE;
  pushKey(SDL_KEYDOWN, k);
  pushKey(SDL_KEYUP, k);
}

bool Host::writeDump(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << buildStateDump(overlays_->takeShownMessages());
  return bool(out.flush());
}

}  // namespace host
