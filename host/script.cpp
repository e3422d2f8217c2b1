/*
 * Turns a script's text into a flat list of ScriptCommand, refusing malformed lines before
 * anything is returned. parseScript splits the source into lines, parseLine cuts comments and
 * unrolls "repeat", and parseCommand looks the name up in the shapes() table and has readArguments
 * fill in the word or the numbers. Errors are thrown as ScriptError with the script's name and
 * line in front, so one bad line means no commands at all. A returned command has a count of
 * numbers that fits its kind, which lets later code index them.
 */
#include "script.h"

#include <locale.h>
#include <stdlib.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

namespace host {

namespace {

using Kind = ScriptCommand::Kind;

// Accepted argument shapes: how many numbers, or a single word.
struct Shape {
  Kind kind;
  // Empty when the command has no numeric form, while {0} stands for a command that takes no
  // arguments.
  std::vector<int> numberCounts;  // allowed counts of numeric arguments
  bool wordAllowed;               // a single non-numeric argument (path or file name)
  // Skips the numeric test on the word, so a file may be called "01.png"; the word must then pass
  // isSafeRelativeName().
  bool wordIsFile;
  bool wordIsText = false;  // any one word, numbers included (typed text, a key's name)
};

const std::map<std::string, Shape>& shapes() {
  static const std::map<std::string, Shape> s = {
      {"wait", {Kind::Wait, {1}, false, false}},
      {"touch", {Kind::Touch, {2}, true, false}},
      {"press", {Kind::Press, {2}, true, false}},
      {"move", {Kind::Move, {2}, true, false}},
      {"release", {Kind::Release, {0, 2}, true, false}},
      {"drag", {Kind::Drag, {5}, false, false}},
      {"tilt", {Kind::Tilt, {3}, false, false}},
      {"background", {Kind::Background, {0}, false, false}},
      {"foreground", {Kind::Foreground, {0}, false, false}},
      {"screenshot", {Kind::Screenshot, {}, true, true}},
      {"dump", {Kind::Dump, {}, true, true}},
      {"quit", {Kind::Quit, {0}, false, false}},
      {"memory-warning", {Kind::MemoryWarning, {0}, false, false}},
      {"pace", {Kind::Pace, {0}, false, false}},
      {"type", {Kind::Type, {}, true, false, true}},
      {"compose", {Kind::Compose, {}, true, false, true}},
      {"key", {Kind::Key, {}, true, false, true}},
  };
  return s;
}

// The C locale's decimal point whatever the process's locale is.
locale_t cLocale() {
  // Created on first use and kept for the life of the process, so that parsing a number does not
  // build a locale each time.
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

// A decimal number: an optional '-', digits with an optional point and an optional exponent. No
// '+', no leading blanks, no hexadecimal form; nothing out of a double's range.
std::optional<double> parseNumber(const std::string& word) {
  const std::size_t start = !word.empty() && word[0] == '-' ? 1 : 0;
  // Checks the first character after the sign, because strtod_l by itself would also take blanks,
  // '+', "inf" and "nan".
  if (start >= word.size() || !(std::isdigit(static_cast<unsigned char>(word[start])) || word[start] == '.'))
    return std::nullopt;
  if (word.size() > start + 1 && word[start] == '0' && (word[start + 1] == 'x' || word[start + 1] == 'X'))
    return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double v = ::strtod_l(word.c_str(), &end, cLocale());
  // strtod_l reports a value out of range through errno but does not clear it on success, hence
  // the reset above. `end` shows where it stopped: "1.5s" stops at the 's' and "." converts
  // nothing, so both fail.
  if (errno == ERANGE || end != word.c_str() + word.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Judges by the first character only, to choose between a number and a node path. "12abc" and "+5"
// look numeric here and are then reported as bad numbers, not taken as paths.
bool looksNumeric(const std::string& word) {
  return !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-' || word[0] == '+' || word[0] == '.');
}

bool namesNode(const ScriptCommand& c) {
  const bool pointer =
      c.kind == Kind::Touch || c.kind == Kind::Press || c.kind == Kind::Move || c.kind == Kind::Release;
  return pointer && !c.text.empty();
}

}  // namespace

bool isSafeRelativeName(const std::string& name) {
  if (name.empty()) return false;
  const std::filesystem::path p(name);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  // Compares whole parts of the path: "a/../b" is refused, "a..b" is not. Only the text is
  // examined; the disk is not.
  for (const auto& part : p) {
    if (part == "..") return false;
  }
  // Refuses a name that ends in '/', which has no file name part.
  return p.has_filename();
}

namespace {

// The arguments as the command's shape allows them: one word (a node path or a file name), or
// numbers.
void readArguments(ScriptCommand& c, const Shape& shape, const std::string& name, const std::vector<std::string>& args,
                   const std::string& where) {
  if (shape.wordIsText) {
    // Only "compose" may come without a word; its text then stays empty.
    const bool noneAllowed = c.kind == Kind::Compose;
    if (args.size() > 1 || (args.empty() && !noneAllowed))
      throw ScriptError(where + "'" + name + "' takes one word" + (noneAllowed ? " or none" : ""));
    if (!args.empty()) c.text = args[0];
    if (c.kind == Kind::Key && c.text != "backspace" && c.text != "return")
      throw ScriptError(where + "'key' takes 'backspace' or 'return', not '" + c.text + "'");
    return;
  }
  // "touch Menu/Play" is stored as text, while "touch 100 200" goes on to the numbers. So does
  // "touch 5", which then fails on the count.
  const bool oneWord = args.size() == 1 && shape.wordAllowed && (shape.wordIsFile || !looksNumeric(args[0]));
  if (oneWord) {
    c.text = args[0];
    if (shape.wordIsFile && !isSafeRelativeName(c.text))
      throw ScriptError(where + "'" + c.text + "' must be a relative file name inside the output folder");
    return;
  }
  // Reached by "screenshot" and "dump" with no argument or with several.
  if (shape.numberCounts.empty()) throw ScriptError(where + "'" + name + "' takes one file name");
  for (const std::string& a : args) {
    auto v = parseNumber(a);
    if (!v) throw ScriptError(where + "bad number '" + a + "' for '" + name + "'");
    c.numbers.push_back(*v);
  }
  bool countOk = false;
  for (int n : shape.numberCounts) countOk = countOk || int(c.numbers.size()) == n;
  if (!countOk) throw ScriptError(where + "wrong number of arguments for '" + name + "'");
}

// The most copies one "repeat" line may make: a typo must not expand into millions of commands.
constexpr long kMaxRepeat = 10000;

std::optional<ScriptCommand> parseCommand(std::string text, int lineNo, const std::string& where);

// One line's commands: none for a blank or comment line, N copies for "repeat N COMMAND".
std::vector<ScriptCommand> parseLine(std::string text, int lineNo, const std::string& where) {
  // Cut before any word is read, so a '#' in the middle of a word starts a comment too.
  if (auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
  std::istringstream words(text);
  std::string name, count;
  if (words >> name && name == "?repeat")
    throw ScriptError(where + "'?' goes after the count: 'repeat N ?COMMAND'");
  if (name != "repeat") {
    std::vector<ScriptCommand> one;
    if (auto c = parseCommand(std::move(text), lineNo, where)) one.push_back(std::move(*c));
    return one;
  }
  if (!(words >> count)) throw ScriptError(where + "'repeat' takes a count and a command");
  long times = 0;
  // from_chars takes no '+' and reports overflow in ec; for "3x" it leaves ptr short of the end,
  // which is refused as well.
  auto [ptr, ec] = std::from_chars(count.data(), count.data() + count.size(), times);
  if (ec != std::errc() || ptr != count.data() + count.size() || times < 1 || times > kMaxRepeat)
    throw ScriptError(where + "'repeat' takes a whole count from 1 to " + std::to_string(kMaxRepeat) +
                      ", not '" + count + "'");
  // Takes the remainder of the line unsplit, so parseCommand() reads it as it would without the
  // repeat, a '?' included.
  std::string rest;
  std::getline(words, rest);
  std::istringstream restWords(rest);
  std::string inner;
  if (!(restWords >> inner)) throw ScriptError(where + "'repeat' takes a count and a command");
  if (inner == "repeat") throw ScriptError(where + "'repeat' cannot repeat another 'repeat'");
  auto c = parseCommand(rest, lineNo, where);
  // c holds a value here: `rest` has at least one word, and for such text parseCommand() either
  // returns a command or throws. "repeat 3 key return" gives three equal commands with the same
  // line number.
  return std::vector<ScriptCommand>(static_cast<size_t>(times), *c);
}

// One command; nullopt for a blank line. `where` starts every error.
std::optional<ScriptCommand> parseCommand(std::string text, int lineNo, const std::string& where) {
  const auto first = text.find_first_not_of(" \t\r");
  const bool optional = first != std::string::npos && text[first] == '?';
  // Removes the '?' and the blanks before it, so "?touch A" and "? touch A" read alike.
  if (optional) text.erase(0, first + 1);
  std::istringstream words(text);
  std::string name;
  if (!(words >> name)) {
    if (optional) throw ScriptError(where + "'?' without a command");
    return std::nullopt;
  }
  std::vector<std::string> args;
  for (std::string w; words >> w;) args.push_back(w);

  auto it = shapes().find(name);
  if (it == shapes().end()) throw ScriptError(where + "unknown command '" + name + "'");
  ScriptCommand c{it->second.kind, lineNo, {}, {}, optional};
  readArguments(c, it->second, name, args, where);
  // The indices rely on readArguments() having matched the counts in shapes(): one number for
  // "wait", five for "drag", the last being its seconds.
  if ((c.kind == Kind::Wait && c.numbers[0] < 0) || (c.kind == Kind::Drag && c.numbers[4] < 0))
    throw ScriptError(where + "a time cannot be negative");
  // Must follow readArguments(), since namesNode() looks at the text: "?touch 10 20" has numbers
  // but no text and is refused.
  if (optional && !namesNode(c))
    throw ScriptError(where + "'?' goes only before a touch, press, move or release that names a node");
  // "menu" becomes "menu.png", while "menu.jpg" stays as it is. The name given to "dump" is left
  // alone.
  if (c.kind == Kind::Screenshot && !std::filesystem::path(c.text).has_extension()) c.text += ".png";
  return c;
}

}  // namespace

std::vector<ScriptCommand> parseScript(const std::string& source, const std::string& sourceName) {
  std::vector<ScriptCommand> commands;
  std::istringstream in(source);
  std::string lineText;
  // Blank and comment lines are counted too, so the number in an error is the line's place in the
  // source, starting at 1.
  for (int lineNo = 1; std::getline(in, lineText); ++lineNo) {
    const std::string where = sourceName + ":" + std::to_string(lineNo) + ": ";
    for (ScriptCommand& c : parseLine(lineText, lineNo, where)) commands.push_back(std::move(c));
  }
  return commands;
}

}  // namespace host
