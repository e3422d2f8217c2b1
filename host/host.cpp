#include "host.h"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <variant>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "app_factory.h"
#include "fonts.h"
#include "engine/capture.h"
#include "engine/files.h"
#include "engine/jni.h"
#include "engine/overlays.h"
#include "engine/preferences.h"
#include "engine/realtime_work.h"
#include "engine/scene.h"
#include "state_dump.h"

#include <velmora/build_settings.h>

namespace host {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_stop{false};
extern "C" void onSignal(int) { g_stop = true; }

// How long a fast script waits for real-time work before it gives up.
constexpr auto kRealTimeWorkLimit = std::chrono::seconds(120);

// The build's content folders, relative to the program (<build>/bin/velmora): <build>/content,
// then the source tree's content/ next to the build folder, or where the build was configured
// from when the build folder lives elsewhere.
std::vector<std::string> buildContentDirs() {
  std::vector<std::string> dirs;
  char* base = SDL_GetBasePath();
  if (!base) return dirs;
  const fs::path bin(base);
  SDL_free(base);
  std::error_code ec;
  std::vector<fs::path> candidates = {bin / ".." / "content", bin / ".." / ".." / "content"};
#ifdef VELMORA_HOST_SOURCE_CONTENT
  if (!fs::is_directory(candidates[1], ec)) candidates.emplace_back(VELMORA_HOST_SOURCE_CONTENT);
#endif
  for (const fs::path& p : candidates) {
    if (fs::is_directory(p, ec)) dirs.push_back(fs::weakly_canonical(p, ec).string() + "/");
  }
  return dirs;
}

// The desktop jar next to the program; "" when the build has none or it is missing.
std::string desktopJar() {
#ifdef VELMORA_HOST_JAR
  char* base = SDL_GetBasePath();
  if (!base) return "";
  const fs::path jar = fs::path(base) / VELMORA_HOST_JAR;
  SDL_free(base);
  std::error_code ec;
  if (fs::is_regular_file(jar, ec)) return fs::weakly_canonical(jar, ec).string();
#endif
  return "";
}

// The platform calls the game made, kept for the "bridge" section of the state dump. Calls may come
// from any thread, so the list has a lock.
struct BridgeLog {
  std::mutex mutex;
  rapidjson::Document calls{rapidjson::kArrayType};

  void add(const engine::jni::CallRecord& r) {
    std::lock_guard lock(mutex);
    auto& a = calls.GetAllocator();
    rapidjson::Value args(rapidjson::kArrayType);
    for (const auto& arg : r.args) {
      rapidjson::Value v;
      if (auto* i = std::get_if<std::int32_t>(&arg.value())) v.SetInt(*i);
      else if (auto* b = std::get_if<bool>(&arg.value())) v.SetBool(*b);
      else v.SetString(std::get<std::string>(arg.value()).c_str(), a);
      args.PushBack(v, a);
    }
    rapidjson::Value item(rapidjson::kObjectType);
    item.AddMember("class", rapidjson::Value(r.classPath.c_str(), a), a);
    item.AddMember("method", rapidjson::Value(r.method.c_str(), a), a);
    item.AddMember("signature", rapidjson::Value(r.signature.c_str(), a), a);
    item.AddMember("args", args, a);
    item.AddMember("status", rapidjson::Value(engine::jni::toString(r.status), a), a);
    calls.PushBack(item, a);
  }

  // The calls since the previous take, as JSON text.
  std::string take() {
    std::lock_guard lock(mutex);
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    calls.Accept(writer);
    calls.SetArray();
    return out.GetString();
  }
};

BridgeLog& bridgeLog() {
  static BridgeLog log;
  return log;
}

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

Host::Host(HostOptions options) : options_(std::move(options)) {}

Host::~Host() { shutdown(); }

int Host::run() {
  if (!start()) {
    shutdown();
    return 1;
  }
  int code = 0;
  try {
    while (!quit_ && !g_stop) {
      pollEvents();
      waitForRealTimeWork();
      tick(engine::Director::instance().getAnimationInterval());
      // Script commands act on the frame just ticked (the first scene has entered by then); the
      // frame is still drawn after the last one, so a screenshot just before "quit" is kept.
      if (scripted_) runScriptFrame();
      drawFrame();
      pace();
    }
  } catch (const ScriptError& e) {
    std::cerr << "velmora: " << e.what() << "\n";
    code = 2;
  }
  if (code == 0 && !background_ && app_) goBackground();
  if (code == 0 && !shotsWritten_.empty()) {
    std::cout << "velmora: screenshots in " << outputDir_ << ":\n";
    for (const auto& s : shotsWritten_) std::cout << "  " << s << "\n";
  }
  shutdown();
  return code;
}

bool Host::start() {
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  headless_ = options_.headless || !haveDisplay();
  // An SDL_VIDEODRIVER the user set wins over this hint.
  if (headless_) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    std::cerr << "velmora: SDL does not start: " << SDL_GetError() << "\n";
    return false;
  }

  const std::string dataDir = options_.dataDir.empty() ? defaultDataDir() : options_.dataDir;
  std::error_code ec;
  fs::create_directories(dataDir, ec);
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

  if (!options_.scriptFile.empty() || options_.demo || (!haveDisplay() && !options_.headless)) {
    std::string source;
    if (!options_.scriptFile.empty()) {
      std::ifstream in(options_.scriptFile, std::ios::binary);
      if (!in) {
        std::cerr << "velmora: cannot read the script " << options_.scriptFile << "\n";
        return false;
      }
      std::ostringstream all;
      all << in.rdbuf();
      source = all.str();
      scriptName_ = options_.scriptFile;
    } else {
      // The game when it is linked in (unless --app demo), else the engine's demo screen.
      tourRuns_ = hasRegisteredApplication() && !options_.demoApp;
      source = tourRuns_ ? gameTourScript() : demoScript();
      scriptName_ = tourRuns_ ? "tour" : "demo";
      if (!options_.demo) std::cout << "velmora: no display; playing the built-in demo headless\n";
    }
    try {
      commands_ = parseScript(source, scriptName_);
    } catch (const ScriptError& e) {
      std::cerr << "velmora: " << e.what() << "\n";
      return false;
    }
    scripted_ = true;
    clock_ = std::make_shared<engine::ManualClock>(options_.clockStart.value_or(engine::SystemClock().now()));
    engine::setWallClock(clock_);
  }

  int w = options_.width, h = options_.height;
  if (w == 0) {
    if (headless_) {
      w = 640;
      h = 960;
    } else {
      fitScreen(w, h);
    }
  }
  view_ = std::make_shared<engine::View>("Velmora", engine::Size(float(w), float(h)));
  view_->setDesignResolutionFixedWidth({float(w), float(h)});
  engine::Director::instance().setView(view_);

  const std::string font = findDefaultFontPath();
  if (font.empty()) std::cerr << "velmora: no font found; the overlays show no text\n";
  overlays_ = std::make_shared<DrawnOverlays>(font);
  engine::setOverlays(overlays_);

  // The process's sound engine (SDL's dummy driver when there is no sound card); the dump lists the
  // sounds started since the previous dump.
  playLog_ = std::make_unique<engine::PlayLog>();
  setDumpProvider("sounds", [this] {
    std::string json = playedSoundsJson(playLog_->entries());
    playLog_->clear();
    return json;
  });

  // Every platform call the application makes, with or without a JVM behind it.
  bridgeLog().take();
  bridgeObserver_ = engine::jni::addCallObserver([](const engine::jni::CallRecord& r) { bridgeLog().add(r); });
  setDumpProvider("bridge", [] { return bridgeLog().take(); });
  if (!options_.noJava) startJava();

  HostContext context;
  if (!startServer(context.serverUrl)) return false;
  // The built-in demo script plays the demo application's screen; the tour plays the game.
  const bool demoScriptRuns = scripted_ && options_.scriptFile.empty() && !tourRuns_;
  app_ = createApplication(context, options_.demoApp || demoScriptRuns);
  // The surface is made with the attributes the application asks for in this hook.
  app_->initGLContextAttrs();
  engine::SurfaceOptions so;
  so.width = w;
  so.height = h;
  so.scale = view_->getScale();
  so.attributes = engine::Application::getSurfaceAttributes();
  so.backend = options_.software ? engine::RenderBackend::Software
                                 : headless_ ? engine::RenderBackend::Offscreen : engine::RenderBackend::Window;
  std::string error;
  surface_ = engine::RenderSurface::create(so, error);
  if (!surface_) {
    std::cerr << "velmora: no drawing surface: " << error << "\n";
    return false;
  }
  if (so.backend != surface_->backend())
    std::cerr << "velmora: " << error << "; drawing with the software renderer\n";
  setDumpProvider("surface", [this] { return surfaceJson(*surface_); });

  if (!app_->applicationDidFinishLaunching()) {
    std::cerr << "velmora: the application did not launch\n";
    return false;
  }
  nextFrame_ = std::chrono::steady_clock::now();
  return true;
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
  std::error_code ec;
  fs::create_directories(config.dataDir, ec);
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

void Host::startJava() {
  const std::string jar = desktopJar();
  if (jar.empty()) {
    std::cerr << "velmora: no desktop jar next to the program; platform calls take their defaults\n";
    return;
  }
  const std::string writable = engine::Files::instance().getWritablePath();
  const std::string output = writable + "java";
  std::error_code ec;
  fs::create_directories(output, ec);
  engine::jni::JvmConfig config;
  config.classPath = {jar};
  config.options = {"-Dvelmora.outputDir=" + output, "-Dvelmora.writableDir=" + writable,
                    // Scripted and headless runs start no desktop programs (mail, notifications).
                    std::string("-Dvelmora.desktopSession=") + (headless_ || scripted_ ? "off" : "on")};
  JavaVM_* vm = engine::jni::startEmbeddedJavaVM(config);
  if (!vm) {
    std::cerr << "velmora: the Java VM does not start; platform calls take their defaults\n";
    return;
  }
  engine::jni::setJavaVM(vm);
  if (const auto status = engine::jni::bindOverlayNatives(velmora::build::kJavaActivityClass);
      status != engine::jni::Status::kOk)
    std::cerr << "velmora: the overlay natives are not bound: " << engine::jni::toString(status) << "\n";
}

void Host::shutdown() {
  setDumpProvider("bridge", nullptr);
  setDumpProvider("surface", nullptr);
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

// --- input ----------------------------------------------------------------------------------------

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

void Host::pollEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_WINDOWEVENT:
        // A window that is minimised or loses focus is a phone game sent to the background; a
        // scripted run keeps to its script.
        if (headless_ || scripted_) break;
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          goBackground();
        } else if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          goForeground();
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && !fingerDown_) {
          mouseDown_ = true;
          pointer(engine::TouchPhase::Began, view_->frameToDesign({float(e.button.x), float(e.button.y)}));
        }
        break;
      case SDL_MOUSEMOTION:
        if (mouseDown_) pointer(engine::TouchPhase::Moved, view_->frameToDesign({float(e.motion.x), float(e.motion.y)}));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
          mouseDown_ = false;
          pointer(engine::TouchPhase::Ended, view_->frameToDesign({float(e.button.x), float(e.button.y)}));
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        const SDL_Keycode k = e.key.keysym.sym;
        if (down && !e.key.repeat && k == SDLK_F12) {
          const std::string name = "screenshot-" + std::to_string(engine::Director::instance().getFrameCount()) + ".png";
          shotsThisFrame_.push_back(outputDir_ + name);
        } else if (down && !e.key.repeat && k == SDLK_b) {
          background_ ? goForeground() : goBackground();
        } else if (!e.key.repeat && (k == SDLK_LEFT || k == SDLK_RIGHT || k == SDLK_UP || k == SDLK_DOWN)) {
          if (k == SDLK_LEFT) tiltX_ = down ? -1 : (tiltX_ < 0 ? 0 : tiltX_);
          if (k == SDLK_RIGHT) tiltX_ = down ? 1 : (tiltX_ > 0 ? 0 : tiltX_);
          if (k == SDLK_UP) tiltY_ = down ? 1 : (tiltY_ > 0 ? 0 : tiltY_);
          if (k == SDLK_DOWN) tiltY_ = down ? -1 : (tiltY_ < 0 ? 0 : tiltY_);
          tiltChanged_ = true;
        }
        break;
      }
      default:
        break;
    }
  }
  if (g_stop) quit_ = true;
}

// --- script ---------------------------------------------------------------------------------------

void Host::fail(const ScriptCommand& c, const std::string& what) const {
  throw ScriptError(scriptName_ + ":" + std::to_string(c.line) + ": " + what);
}

engine::Vec2 Host::nodeCentre(const ScriptCommand& c) {
  if (c.text.empty()) return {float(c.numbers[0]), float(c.numbers[1])};
  engine::Node* node = findNodeByPath(engine::Director::instance().getRunningScene(), c.text);
  if (!node) fail(c, "no node '" + c.text + "' in the running scene");
  const engine::Size s = node->getContentSize();
  return node->convertToWorldSpace({s.width / 2, s.height / 2});
}

void Host::runScriptFrame() {
  while (!quit_) {
    if (steps_.empty()) {
      if (next_ >= commands_.size()) {
        quit_ = true;
        return;
      }
      expand(commands_[next_++]);
      continue;
    }
    Step s = std::move(steps_.front());
    steps_.pop_front();
    s.act();
    if (s.endsFrame) return;
  }
}

void Host::expand(const ScriptCommand& c) {
  using Kind = ScriptCommand::Kind;
  using Phase = engine::TouchPhase;
  const double interval = engine::Director::instance().getAnimationInterval();
  auto frames = [interval](double seconds) { return long(std::lround(seconds / interval)); };
  switch (c.kind) {
    case Kind::Wait:
      for (long i = frames(c.numbers[0]); i > 0; --i) steps_.push_back({[] {}, true});
      break;
    case Kind::Touch:
      steps_.push_back({[this, c] {
                          if (fingerDown_) fail(c, "a finger is already down");
                          pointer(Phase::Began, nodeCentre(c));
                        },
                        true});
      steps_.push_back({[this] { pointer(Phase::Ended, fingerAt_); }, true});
      break;
    case Kind::Press:
      steps_.push_back({[this, c] {
                          if (fingerDown_) fail(c, "a finger is already down");
                          pointer(Phase::Began, nodeCentre(c));
                        },
                        true});
      break;
    case Kind::Move:
    case Kind::Release:
      steps_.push_back({[this, c] {
                          if (!fingerDown_) fail(c, "no finger is down");
                          const bool keep = c.kind == Kind::Release && c.text.empty() && c.numbers.empty();
                          pointer(c.kind == Kind::Move ? Phase::Moved : Phase::Ended, keep ? fingerAt_ : nodeCentre(c));
                        },
                        true});
      break;
    case Kind::Drag: {
      const engine::Vec2 from(float(c.numbers[0]), float(c.numbers[1])), to(float(c.numbers[2]), float(c.numbers[3]));
      const long n = std::max(1L, frames(c.numbers[4]));
      steps_.push_back({[this, c, from] {
                          if (fingerDown_) fail(c, "a finger is already down");
                          pointer(Phase::Began, from);
                        },
                        true});
      for (long k = 1; k <= n; ++k) {
        const engine::Vec2 p = from + (to - from) * (float(k) / float(n));
        steps_.push_back({[this, p] { pointer(Phase::Moved, p); }, true});
      }
      steps_.push_back({[this, to] { pointer(Phase::Ended, to); }, true});
      break;
    }
    case Kind::Tilt:
      steps_.push_back({[c] {
                          engine::Acceleration a{c.numbers[0], c.numbers[1], c.numbers[2],
                                                 engine::Director::instance().getTotalTime()};
                          engine::Director::instance().getAccelerometer().dispatch(a);
                        },
                        false});
      break;
    case Kind::Background:
      steps_.push_back({[this] { goBackground(); }, false});
      break;
    case Kind::Foreground:
      steps_.push_back({[this] { goForeground(); }, false});
      break;
    case Kind::Screenshot:
      steps_.push_back({[this, c] { shotsThisFrame_.push_back(outputDir_ + c.text); }, false});
      break;
    case Kind::Dump:
      steps_.push_back({[this, c] {
                          const std::string path = outputDir_ + c.text;
                          std::ofstream out(path, std::ios::binary | std::ios::trunc);
                          out << buildStateDump(overlays_->takeShownMessages());
                          if (!out.flush()) fail(c, "cannot write " + path);
                        },
                        false});
      break;
    case Kind::Quit:
      steps_.push_back({[this] { quit_ = true; }, false});
      break;
  }
}

// --- frames ---------------------------------------------------------------------------------------

void Host::waitForRealTimeWork() {
  if (!scripted_ || !options_.fast) return;
  const auto start = std::chrono::steady_clock::now();
  while (engine::RealTimeWork::pending() > 0) {
    if (std::chrono::steady_clock::now() - start > kRealTimeWorkLimit) {
      std::cerr << "velmora: real-time work did not finish; going on\n";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Host::tick(float dt) {
  if (clock_) {
    // The virtual wall clock moves by game time, also while the game is in the background.
    clockCarry_ += dt;
    const auto whole = std::int64_t(clockCarry_);
    if (whole > 0) {
      clock_->advance(whole);
      clockCarry_ -= double(whole);
    }
  }
  if (tiltChanged_ || tiltX_ != 0 || tiltY_ != 0) {
    tiltChanged_ = false;
    auto& director = engine::Director::instance();
    director.getAccelerometer().dispatch({0.6 * tiltX_, 0.6 * tiltY_, -0.8, director.getTotalTime()});
  }
  engine::Director::instance().tick(dt);
  overlays_->update(dt);
}

void Host::drawFrame() {
  auto& r = surface_->renderer();
  r.setScale(view_->getScale());
  engine::Director::instance().render(r);
  // The game's captures show the scene; the overlays belong to the platform.
  engine::ScreenCapture::instance().frameDrawn(
      [&r](int& w, int& h, std::vector<std::uint8_t>& rgba) { return r.readPixels(w, h, rgba); });
  overlays_->draw(r, view_->getVisibleSize());
  r.flush();
  for (const std::string& path : shotsThisFrame_) writeScreenshot(path, scripted_);
  shotsThisFrame_.clear();
  surface_->present();
}

void Host::writeScreenshot(const std::string& path, bool fromScript) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  const bool ok = surface_->renderer().readPixels(w, h, rgba) && engine::writePng(path, w, h, rgba);
  if (!ok && fromScript) throw ScriptError(scriptName_ + ": cannot write the screenshot " + path);
  if (!ok) {
    std::cerr << "velmora: cannot write the screenshot " << path << "\n";
    return;
  }
  shotsWritten_.push_back(path);
  if (!fromScript) std::cout << "velmora: screenshot " << path << "\n";
}

void Host::pace() {
  if (scripted_ && options_.fast) return;
  const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(engine::Director::instance().getAnimationInterval()));
  nextFrame_ += interval;
  const auto now = std::chrono::steady_clock::now();
  if (nextFrame_ < now - interval * 4) nextFrame_ = now;  // after a stall, do not race to catch up
  std::this_thread::sleep_until(nextFrame_);
}

}  // namespace host
