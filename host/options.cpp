#include "options.h"

#include <charconv>
#include <cstdlib>

namespace host {

namespace {

bool parseSize(const std::string& s, int& w, int& h) {
  const auto x = s.find('x');
  if (x == std::string::npos) return false;
  const char* begin = s.data();
  auto [p1, e1] = std::from_chars(begin, begin + x, w);
  auto [p2, e2] = std::from_chars(begin + x + 1, begin + s.size(), h);
  return e1 == std::errc() && e2 == std::errc() && p1 == begin + x && p2 == begin + s.size() && w >= 16 &&
         h >= 16 && w <= 8192 && h <= 8192;
}

}  // namespace

std::optional<HostOptions> parseOptions(const std::vector<std::string>& args, std::string& error) {
  HostOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--software") {
      o.software = true;
    } else if (a == "--fast") {
      o.fast = true;
    } else if (a == "--no-java") {
      o.noJava = true;
    } else if (a == "--tour" || a == "--demo") {  // --demo: the older name
      o.tour = true;
    } else if (a == "--app") {
      if (!value(v)) return std::nullopt;
      if (v != "game" && v != "demo") {
        error = "--app wants game or demo, not '" + v + "'";
        return std::nullopt;
      }
      o.demoApp = v == "demo";
    } else if (a == "--size") {
      if (!value(v)) return std::nullopt;
      if (!parseSize(v, o.width, o.height)) {
        error = "--size wants WIDTHxHEIGHT (16 to 8192 pixels), not '" + v + "'";
        return std::nullopt;
      }
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return std::nullopt;
    } else if (a == "--content") {
      if (!value(v)) return std::nullopt;
      o.contentDirs.push_back(v);
    } else if (a == "--script") {
      if (!value(o.scriptFile)) return std::nullopt;
    } else if (a == "--screenshot-dir") {
      if (!value(o.screenshotDir)) return std::nullopt;
    } else if (a == "--server-url") {
      if (!value(o.serverUrl)) return std::nullopt;
      if (o.serverUrl.rfind("http://", 0) != 0 && o.serverUrl.rfind("https://", 0) != 0) {
        error = "--server-url wants an http:// or https:// URL, not '" + o.serverUrl + "'";
        return std::nullopt;
      }
      if (o.serverUrl.back() != '/') o.serverUrl += '/';
    } else if (a == "--clock-start") {
      if (!value(v)) return std::nullopt;
      std::int64_t t = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), t);
      if (ec != std::errc() || p != v.data() + v.size()) {
        error = "--clock-start wants whole seconds since the epoch, not '" + v + "'";
        return std::nullopt;
      }
      o.clockStart = t;
    } else {
      error = "unknown option '" + a + "'";
      return std::nullopt;
    }
  }
  if (o.tour && !o.scriptFile.empty()) {
    error = "--tour and --script cannot be combined";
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
         "  --no-java             do not start the embedded JVM (the platform calls take their defaults)\n"
         "keys: mouse = one finger, arrows = tilt, B = background and back, F12 = screenshot\n";
}

std::string defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/velmora";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/velmora";
  return "velmora-data";
}

bool haveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace host
