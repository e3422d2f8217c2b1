/*
 * Turns the host's argument list into a HostOptions or one error message, and supplies the usage
 * text and two facts read from the environment. parseOptions walks the arguments once: a name in
 * the flag table sets a bool, and other names go to setValue, which checks the value and stores
 * it. Checks that concern two options wait until the walk is done, so the order on the command
 * line does not matter to them. The first failure ends the parse with its message in `error`, and
 * the half-filled options are dropped.
 */
#include "options.h"

#include <charconv>
#include <cstdlib>
#include <map>

#include "engine/http.h"

namespace host {

namespace {

// Each number must use up its whole side of the first 'x': "640x960" gives 640 and 960, while
// "640x" and "640x960px" fail. w and h may already be overwritten when this returns false;
// parseOptions then drops the whole HostOptions.
bool parseSize(const std::string& s, int& w, int& h) {
  const auto x = s.find('x');
  if (x == std::string::npos) return false;
  const char* begin = s.data();
  auto [p1, e1] = std::from_chars(begin, begin + x, w);
  auto [p2, e2] = std::from_chars(begin + x + 1, begin + s.size(), h);
  return e1 == std::errc() && e2 == std::errc() && p1 == begin + x && p2 == begin + s.size() && w >= 16 &&
         h >= 16 && w <= 8192 && h <= 8192;
}

// Returns false in every case, so that setValue can store its message and leave in one statement.
bool refuse(std::string& error, std::string why) {
  error = std::move(why);
  return false;
}

// Options that take no value.
const std::map<std::string, bool HostOptions::*>& flags() {
  // Maps a name to a pointer to the member it sets, so two names can share one field, as --help
  // and -h do.
  static const std::map<std::string, bool HostOptions::*> f = {
      {"--help", &HostOptions::help},
      {"-h", &HostOptions::help},
      {"--headless", &HostOptions::headless},
      {"--software", &HostOptions::software},
      {"--fast", &HostOptions::fast},
      {"--no-java", &HostOptions::noJava},
      {"--tour", &HostOptions::tour},
      {"--upload-only", &HostOptions::uploadOnly},
      {"--draw-shots-only", &HostOptions::drawShotsOnly},
      {"--measure-heap", &HostOptions::measureHeap},
      {"--demo", &HostOptions::tour},  // the older name of --tour
  };
  return f;
}

// Stores the value of the option `name`; false with `error` set when the value is bad or the
// option unknown.
bool setValue(HostOptions& o, const std::string& name, const std::string& v, std::string& error) {
  // A name handled in this chain must also be listed in takesValue(); otherwise parseOptions
  // passes an empty string here and reads the real value as the next option.
  if (name == "--app") {
    if (v != "game" && v != "demo") return refuse(error, "--app wants game or demo, not '" + v + "'");
    o.demoApp = v == "demo";
  } else if (name == "--size") {
    if (!parseSize(v, o.width, o.height))
      return refuse(error, "--size wants WIDTHxHEIGHT (16 to 8192 pixels), not '" + v + "'");
  } else if (name == "--data-dir") {
    o.dataDir = v;
  } else if (name == "--content") {
    // Each --content adds a folder behind the earlier ones, whereas the other options with a value
    // keep the last one given.
    o.contentDirs.push_back(v);
  } else if (name == "--script") {
    o.scriptFile = v;
  } else if (name == "--screenshot-dir") {
    o.screenshotDir = v;
  } else if (name == "--server-url") {
    if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
      return refuse(error, "--server-url wants an http:// or https:// URL, not '" + v + "'");
    if (engine::sendsInTheClear(v))
      return refuse(
          error,
          "--server-url wants https:// for a server that is not on this machine (plain http only to "
          "127.0.0.1, [::1] or localhost), not '" +
              v + "'");
    // Adds a slash only if the URL does not end in one. back() needs a non-empty string, which the
    // scheme test above has established.
    o.serverUrl = v.back() == '/' ? v : v + "/";
  } else if (name == "--ca-bundle") {
    o.caBundle = v;
  } else if (name == "--http-proxy") {
    // An empty value is stored too, and differs from the option not being given, which leaves
    // nullopt.
    o.httpProxy = v;
  } else if (name == "--clock-start") {
    // Parsed into a local so that clockStart stays unset unless the whole text is a number: "12s"
    // stops at the 's' and is refused. A negative count is accepted; one too large for 64 bits is
    // refused through ec.
    std::int64_t t = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), t);
    if (ec != std::errc() || p != v.data() + v.size())
      return refuse(error, "--clock-start wants whole seconds since the epoch, not '" + v + "'");
    o.clockStart = t;
  } else {
    return refuse(error, "unknown option '" + name + "'");
  }
  return true;
}

// Tells parseOptions whether to consume the next argument. An unknown name gives false, so
// setValue refuses it by name.
bool takesValue(const std::string& name) {
  static const char* names[] = {"--app",         "--size",           "--data-dir",   "--content",
                                "--script",      "--screenshot-dir", "--server-url", "--ca-bundle",
                                "--clock-start", "--http-proxy"};
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

}  // namespace

std::optional<HostOptions> parseOptions(const std::vector<std::string>& args, std::string& error) {
  HostOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (auto flag = flags().find(a); flag != flags().end()) {
      // Even --help lets the walk go on, so a bad option after it still fails.
      o.*(flag->second) = true;
      continue;
    }
    // Keeps args[++i] below within the vector when an option that needs a value comes last.
    if (takesValue(a) && i + 1 >= args.size()) {
      error = a + " needs a value";
      return std::nullopt;
    }
    // Whatever follows the name is its value, even text that starts with dashes: "--script --fast"
    // makes "--fast" the script file.
    if (!setValue(o, a, takesValue(a) ? args[++i] : "", error)) return std::nullopt;
  }
  if (o.tour && !o.scriptFile.empty()) {
    error = "--tour and --script cannot be combined";
    return std::nullopt;
  }
  if (o.drawShotsOnly && !o.fast) {
    error = "--draw-shots-only needs --fast (a script on a virtual clock)";
    return std::nullopt;
  }
  return o;
}

std::string usageText() {
  return "usage: velmora [options]\n"
         "  --size WxH            frame size in pixels (default: a 2:3 window that fits the screen;\n"
         "                        640x960 headless)\n"
         "  --headless            no window (the default without a display)\n"
         "  --software            draw with SDL's software renderer\n"
         "  --data-dir DIR        the writable folder (save file DIR/hdb, preferences, screenshots)\n"
         "  --content DIR         add a content folder (searched before the build's own); repeatable\n"
         "  --script FILE         play a script (see docs/host.md) on a virtual clock\n"
         "  --fast                run the script's clock as fast as the work allows\n"
         "  --tour                play the built-in tour of the game (the default without a display;\n"
         "                        with --app demo, the engine demo's script); without --data-dir it\n"
         "                        plays in a new temporary folder, never on the player's save\n"
         "  --app game|demo       the application to run (default: the game's when it is built in)\n"
         "  --screenshot-dir DIR  where scripts put screenshots and dumps (default: the writable folder)\n"
         "  --clock-start SECS    the virtual clock's start in script mode (default: now)\n"
         "  --server-url URL      use this game server (default: run one in-process on 127.0.0.1)\n"
         "  --ca-bundle FILE      trust the certificate authorities in this PEM file for https, instead\n"
         "                        of the system's (for a test's own authority)\n"
         "  --http-proxy URL      send https requests through this proxy, as a tunnel (default: the\n"
         "                        build's, normally none; proxy variables of the environment are ignored)\n"
         "  --no-java             do not start the embedded JVM (the platform calls take their defaults)\n"
         "  --upload-only         headless, draw nothing: pictures are decoded and handed over as to a\n"
         "                        GPU that keeps no copy (the game's own memory); no screenshots\n"
         "  --draw-shots-only     with --fast, draw only the frames a picture is taken of (a screenshot,\n"
         "                        a capture); the others are handed over as with --upload-only\n"
         "  --measure-heap        sample the heap in use after every frame; dumps then carry \"heap\"\n"
         "keys: mouse = one finger, arrows = tilt, B = background and back, F12 = screenshot\n";
}

std::string defaultDataDir() {
  // A variable that is set but empty counts as unset; an empty HOME would otherwise give
  // "/.local/share/velmora", a path at the root.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/velmora";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/velmora";
  return "velmora-data";
}

bool haveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as no display. Only the environment is consulted; no connection is
  // tried.
  return (x && *x) || (w && *w);
}

}  // namespace host
