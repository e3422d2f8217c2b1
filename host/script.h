// The host's script: one command a line, '#' starts a comment. Coordinates are design points
// (origin bottom left); a node is named by a path from the running scene ("Layer_Demo/Button_Demo",
// the first segment also found anywhere below the scene). Times are game seconds.
//
//   wait SECONDS               touch X Y | touch PATH        press X Y | press PATH
//   move X Y | move PATH       release | release X Y         drag X1 Y1 X2 Y2 SECONDS
//   tilt X Y Z                 background                    foreground
//   screenshot NAME            dump FILE                     quit
//
// NAME and FILE are relative file names inside the output folder; names that are absolute or use
// ".." are script errors.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/geometry.h"

namespace engine {
class Node;
}

namespace host {

struct ScriptCommand {
  enum class Kind { Wait, Touch, Press, Move, Release, Drag, Tilt, Background, Foreground, Screenshot, Dump, Quit };
  Kind kind;
  int line = 0;
  std::vector<double> numbers;  // the numeric arguments, in order
  std::string text;             // a node path or a file name
};

// A script error: where (the script's name and line) and what.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses a whole script. Throws ScriptError naming `sourceName` and the line on the first error.
std::vector<ScriptCommand> parseScript(const std::string& source, const std::string& sourceName);

// True when `name` is a relative path that stays inside its folder.
bool isSafeRelativeName(const std::string& name);

// The node at a name path below `root`: Node::findByPath, or the first segment found depth first
// and the rest followed from there. nullptr when missing.
engine::Node* findNodeByPath(engine::Node* root, const std::string& path);

// The built-in demo script (--demo).
const char* demoScript();
// The built-in script for the game itself: from the logo to the field (screenshots tour-*.png).
const char* gameTourScript();

}  // namespace host
