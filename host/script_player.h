// Plays a parsed script frame by frame: each command becomes steps (a touch is a press and, a
// frame later, a release; a wait is one empty step a frame), and a frame runs steps until one
// ends it. Node paths are looked up when their command is reached, in the running scene.
//
// What the script acts on (the finger, the application's hooks, the clock, the dump) is the
// ScriptTarget's; the player keeps the screenshots the script asks for until the host has drawn
// the frame they show.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/touch.h"
#include "script.h"

namespace engine {
class Node;
}

namespace host {

// The keys a script can press besides typing text.
enum class TextKey { Backspace, Return };

class ScriptTarget {
 public:
  virtual ~ScriptTarget() = default;
  // The scene that node paths start from; nullptr before the first scene.
  virtual engine::Node* scriptScene() const = 0;
  // The game's frame interval in seconds.
  virtual double frameInterval() const = 0;
  virtual void pointer(engine::TouchPhase phase, engine::Vec2 design) = 0;
  virtual bool fingerDown() const = 0;
  virtual engine::Vec2 fingerAt() const = 0;
  virtual void tilt(double x, double y, double z) = 0;
  virtual void goBackground() = 0;
  virtual void goForeground() = 0;
  virtual bool inBackground() const = 0;
  // Lets `frames` frames of time pass on the clock without running them (the game is away).
  virtual void skipFrames(long frames) = 0;
  // Writes the state dump; false when the file cannot be written.
  virtual bool writeDump(const std::string& path) = 0;
  // Whether a text field has the text input focus.
  virtual bool textFocused() const = 0;
  // Types committed text as the keyboard would; the game sees it from the next frame.
  virtual void typeText(const std::string& utf8) = 0;
  // Shows a composition ("" ends it), as an input method would.
  virtual void composeText(const std::string& utf8) = 0;
  virtual void pressKey(TextKey key) = 0;
  // The platform says memory runs low ("memory-warning").
  virtual void memoryWarning() {}
};

class ScriptPlayer {
 public:
  // Names and dumps land in outputDir (ending in '/'). With `fast`, a wait while the game is in
  // the background passes at once (skipFrames) instead of frame by frame.
  ScriptPlayer(std::string name, std::vector<ScriptCommand> commands, std::string outputDir, ScriptTarget& target,
               bool fast);

  // Runs the steps of one frame. False once the script has ended or quit. Throws ScriptError.
  bool playFrame();

  // Whether the frame's steps asked for screenshots; the host then draws the frame and hands
  // each picture to `write` (which returns false when it could not write it).
  bool wantsScreenshots() const { return !shotsThisFrame_.empty(); }
  void writeScreenshots(const std::function<bool(const std::string& path)>& write);
  const std::vector<std::string>& screenshotsWritten() const { return shotsWritten_; }

  const std::string& name() const { return name_; }
  // After "pace", frames follow the wall clock even in a fast run: a kill that comes a real time
  // after a marker then comes that much game time after it, as on a phone.
  bool paced() const { return paced_; }

 private:
  struct Step {
    std::function<void()> act;
    bool endsFrame;
  };

  void expand(const ScriptCommand& c);
  void expandWait(const ScriptCommand& c);
  void expandDrag(const ScriptCommand& c);
  void then(std::function<void()> act, bool endsFrame) { steps_.push_back({std::move(act), endsFrame}); }
  // A step that puts the finger down at the command's point.
  void pressStep(const ScriptCommand& c);
  long frames(double seconds) const;
  // The node at a name path in the running scene (Node::findAnywhere); nullptr when missing.
  engine::Node* nodeAt(const std::string& path) const;
  // The command's point: its numbers, or the centre of the node it names.
  engine::Vec2 pointOf(const ScriptCommand& c) const;
  [[noreturn]] void fail(const ScriptCommand& c, const std::string& what) const;

  std::string name_;
  std::vector<ScriptCommand> commands_;
  std::string outputDir_;
  ScriptTarget& target_;
  bool fast_;
  std::size_t next_ = 0;
  std::deque<Step> steps_;
  bool ended_ = false;
  bool paced_ = false;
  std::vector<std::string> shotsThisFrame_;
  std::vector<std::string> shotsWritten_;
};

}  // namespace host
