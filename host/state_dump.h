// The state dump a script writes with "dump FILE": one JSON object with the running scene's class,
// the game state, every preference, the sounds started, the platform calls and the message boxes
// shown since the last dump, the frames so far, the text input's focus and clipboard, and the
// running scene's nodes (node_dump.h).
//
// Sections that belong to other parts of the program come from providers they register: each
// returns one JSON value as text and is called on the main thread when a dump is written. Without
// a provider "gameData" and "frames" are {} and "sounds" and "bridge" are []; the host provides
// "sounds", "bridge" and "frames".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "drawn_overlays.h"
#include "engine/audio.h"

namespace engine {
class Node;
}

namespace host {

using DumpProvider = std::function<std::string()>;

// section: "gameData", "sounds", "bridge", "surface", "frames", "textInput" or "heap" (written only
// while it has a provider). nullptr removes the provider.
void setDumpProvider(const std::string& section, DumpProvider provider);

// The class name of a node without namespaces' noise: "GameScene", "host::DemoScene".
std::string className(const engine::Node* node);

// Play requests as a JSON array of {"id", "path", "loop", "volume"} (the "sounds" section).
std::string playedSoundsJson(const std::vector<engine::PlayedSound>& sounds);

// The "textInput" section: {"focused": whether a text field has the focus, "clipboard": the
// host's last clipboard text}. The clipboard is what the host was asked to copy, not the system's.
std::string textInputJson(const std::string& clipboard);

// The dump as JSON text. messages: the message boxes and toasts shown since the last dump.
std::string buildStateDump(const std::vector<ShownMessage>& messages);

}  // namespace host
