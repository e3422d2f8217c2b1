// The host's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct HostOptions {
  int width = 0, height = 0;  // 0: the default frame size
  bool headless = false;      // also the default when there is no display
  bool software = false;      // force SDL's software renderer
  std::string dataDir;        // the writable folder; "" for the user's data folder
  std::vector<std::string> contentDirs;
  std::string scriptFile;
  bool tour = false;         // play the built-in script (the tour of the game)
  bool demoApp = false;       // run the engine demo application even when the game registered one
  bool fast = false;
  std::string screenshotDir;  // "" for the writable folder
  std::optional<std::int64_t> clockStart;  // the virtual clock's start (seconds since the epoch)
  std::string serverUrl;      // "" runs the game server in-process
  std::string caBundle;       // PEM file of the authorities trusted for https; "" for the system's
  std::optional<std::string> httpProxy;  // proxy for https requests; nullopt: the build's (normally none)
  bool noJava = false;        // do not start the embedded JVM
  // Draw nothing: pictures are decoded and handed over as to a GPU that keeps no copy, so the
  // process's heap is the game's own (engine::UploadOnlyRenderer); screenshots are refused.
  bool uploadOnly = false;
  // In a fast script, draw only the frames a picture is taken of; the others go to the
  // upload-only renderer, so pictures are still decoded and handed over every frame. A software
  // GL driver spends almost all of a fast script's time drawing frames nobody looks at.
  bool drawShotsOnly = false;
  // Sample the heap in use (mallinfo2) after every frame; dumps then carry "heap".
  bool measureHeap = false;
  bool help = false;
};

// Parses argv. Returns nullopt with `error` set on a bad option.
std::optional<HostOptions> parseOptions(const std::vector<std::string>& args, std::string& error);
std::string usageText();
// $XDG_DATA_HOME/velmora, else $HOME/.local/share/velmora, else ./velmora-data.
std::string defaultDataDir();
// True when a window can be opened (an X11 or Wayland display is set).
bool haveDisplay();

}  // namespace host
