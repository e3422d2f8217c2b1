// The host's script: one command a line, '#' starts a comment. Coordinates are design points
// (origin bottom left); a node is named by a path from the running scene ("Layer_Demo/Button_Demo",
// the first segment also found anywhere below the scene). Times are game seconds.
//
//   wait SECONDS               touch X Y | touch PATH        press X Y | press PATH
//   move X Y | move PATH       release | release X Y         drag X1 Y1 X2 Y2 SECONDS
//   tilt X Y Z                 background                    foreground
//   screenshot NAME            dump FILE                     quit
//   type TEXT                  compose TEXT | compose        key backspace | key return
//   repeat N COMMAND
//
// "repeat N COMMAND" runs COMMAND (any command but another repeat, with its arguments and an
// optional '?') N times in a row, 1 <= N <= 10000: a script states a count once.
//
// "type" commits TEXT to the focused text field as the keyboard would (a key press for each
// letter or digit, then the typed text); "compose" shows TEXT as the input method's composition
// (no TEXT ends it); "key" presses the erase key or Return. TEXT is one word of UTF-8: no spaces,
// no '#'. A "type" or "compose" while no text field has the focus is a script error.
//
// NAME and FILE are relative file names inside the output folder; names that are absolute or use
// ".." are script errors. A NAME without an extension gets ".png".
//
// A line that begins with '?' (a touch, press, move or release naming a node) is skipped when
// that node is not in the running scene: walks that may meet an optional panel.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>


namespace host {

struct ScriptCommand {
  enum class Kind {
    Wait,
    Touch,
    Press,
    Move,
    Release,
    Drag,
    Tilt,
    Background,
    Foreground,
    Screenshot,
    Dump,
    Quit,
    Type,
    Compose,
    Key,
    MemoryWarning,
    Pace
  };
  Kind kind;
  int line = 0;
  std::vector<double> numbers;  // the numeric arguments, in order
  std::string text;             // a node path, a file name, typed text or a key's name
  bool optional = false;        // "?": skipped when the node it names is not in the running scene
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

}  // namespace host
