/*
 * Turns a list of script commands into calls on a ScriptTarget, one frame at a time. playFrame()
 * runs queued steps and, whenever the queue is empty, expands the next command, so a command is
 * expanded only after the steps of earlier ones have run. Steps are closures that check the
 * finger, the focus and their node when they run, not when they are queued. A step that cannot be
 * done throws ScriptError out of playFrame().
 */
#include "script_player.h"

#include <algorithm>
#include <cmath>

#include "engine/node.h"

namespace host {

using Kind = ScriptCommand::Kind;
using Phase = engine::TouchPhase;

// The target is kept by reference and must outlive the player. Queued steps capture `this`, so the
// player must not be moved while it plays.
ScriptPlayer::ScriptPlayer(std::string name, std::vector<ScriptCommand> commands, std::string outputDir,
                           ScriptTarget& target, bool fast)
    : name_(std::move(name)), commands_(std::move(commands)), outputDir_(std::move(outputDir)), target_(target),
      fast_(fast) {}

// The last call can still run steps that end no frame, so screenshots may be waiting even when
// this returns false.
bool ScriptPlayer::playFrame() {
  while (!ended_) {
    if (steps_.empty()) {
      if (next_ >= commands_.size()) {
        ended_ = true;
        break;
      }
      // This may queue nothing (an optional command whose node is missing, a wait of 0 frames),
      // hence the loop back to the checks.
      expand(commands_[next_++]);
      continue;
    }
    Step s = std::move(steps_.front());
    steps_.pop_front();
    s.act();
    if (s.endsFrame) return true;
  }
  return false;
}

void ScriptPlayer::writeScreenshots(const std::function<bool(const std::string&)>& write) {
  // Taking the list first means that a failed write leaves no paths behind to be asked for again
  // on the next frame.
  std::vector<std::string> shots;
  shots.swap(shotsThisFrame_);
  for (const std::string& path : shots) {
    if (!write(path)) throw ScriptError(name_ + ": cannot write the screenshot " + path);
    shotsWritten_.push_back(path);
  }
}

void ScriptPlayer::expand(const ScriptCommand& c) {
  if (c.optional && !nodeAt(c.text)) return;
  switch (c.kind) {
    case Kind::Wait:
      expandWait(c);
      break;
    case Kind::Touch:
      pressStep(c);
      // The finger lifts where it is; looking the node up again could fail, since a frame has
      // passed and the node may be gone.
      then([this] { target_.pointer(Phase::Ended, target_.fingerAt()); }, true);
      break;
    case Kind::Press:
      pressStep(c);
      break;
    case Kind::Move:
    case Kind::Release:
      then([this, c] {
             if (!target_.fingerDown()) fail(c, "no finger is down");
             const bool inPlace = c.kind == Kind::Release && c.text.empty() && c.numbers.empty();
             target_.pointer(c.kind == Kind::Move ? Phase::Moved : Phase::Ended,
                             inPlace ? target_.fingerAt() : pointOf(c));
           },
           true);
      break;
    case Kind::Drag:
      expandDrag(c);
      break;
    case Kind::Tilt:
      then([this, c] { target_.tilt(c.numbers[0], c.numbers[1], c.numbers[2]); }, false);
      break;
    case Kind::Background:
      then([this] { target_.goBackground(); }, false);
      break;
    case Kind::Foreground:
      then([this] { target_.goForeground(); }, false);
      break;
    case Kind::Screenshot:
      then([this, c] { shotsThisFrame_.push_back(outputDir_ + c.text); }, false);
      break;
    case Kind::Dump:
      then([this, c] {
             if (!target_.writeDump(outputDir_ + c.text)) fail(c, "cannot write " + outputDir_ + c.text);
           },
           false);
      break;
    case Kind::Quit:
      then([this] { ended_ = true; }, false);
      break;
    case Kind::MemoryWarning: then([this] { target_.memoryWarning(); }, false); break;
    case Kind::Pace: then([this] { paced_ = true; }, false); break;
    case Kind::Type:
    case Kind::Compose:
      then([this, c] {
             if (!target_.textFocused()) fail(c, "no text field has the focus");
             c.kind == Kind::Type ? target_.typeText(c.text) : target_.composeText(c.text);
           },
           true);
      break;
    case Kind::Key:
      then([this, c] { target_.pressKey(c.text == "return" ? TextKey::Return : TextKey::Backspace); }, true);
      break;
  }
}

// A phone's app gets no frames in the background: a fast script lets all but the last frame of
// the wait pass on the clock at once, and the last one as a frame of the host's own.
void ScriptPlayer::expandWait(const ScriptCommand& c) {
  const long n = frames(c.numbers[0]);
  // A background command just before has already run by now, so inBackground() reflects it. With n
  // = 60, 59 frames are skipped and the step itself ends the 60th.
  if (n > 0 && fast_ && target_.inBackground()) {
    then([this, n] { target_.skipFrames(n - 1); }, true);
    return;
  }
  for (long i = 0; i < n; ++i) then([] {}, true);
}

void ScriptPlayer::expandDrag(const ScriptCommand& c) {
  const engine::Vec2 from(float(c.numbers[0]), float(c.numbers[1])), to(float(c.numbers[2]), float(c.numbers[3]));
  // A drag takes n + 2 frames: the press, n moves and the release. From x = 0 to 100 with n = 4
  // the moves go to 25, 50, 75 and 100. A time that rounds to 0 frames still gets one move.
  const long n = std::max(1L, frames(c.numbers[4]));
  pressStep(c);
  for (long k = 1; k <= n; ++k) {
    const engine::Vec2 p = from + (to - from) * (float(k) / float(n));
    then([this, p] { target_.pointer(Phase::Moved, p); }, true);
  }
  then([this, to] { target_.pointer(Phase::Ended, to); }, true);
}

void ScriptPlayer::pressStep(const ScriptCommand& c) {
  then([this, c] {
         if (target_.fingerDown()) fail(c, "a finger is already down");
         target_.pointer(Phase::Began, pointOf(c));
       },
       true);
}

engine::Node* ScriptPlayer::nodeAt(const std::string& path) const {
  const engine::Node* scene = target_.scriptScene();
  return scene ? scene->findAnywhere(path) : nullptr;
}

long ScriptPlayer::frames(double seconds) const { return long(std::lround(seconds / target_.frameInterval())); }

engine::Vec2 ScriptPlayer::pointOf(const ScriptCommand& c) const {
  if (c.text.empty()) return {float(c.numbers[0]), float(c.numbers[1])};
  const engine::Node* node = nodeAt(c.text);
  if (!node) fail(c, "no node '" + c.text + "' in the running scene");
  const engine::Size s = node->getContentSize();
  return node->convertToWorldSpace({s.width / 2, s.height / 2});
}

void ScriptPlayer::fail(const ScriptCommand& c, const std::string& what) const {
  throw ScriptError(name_ + ":" + std::to_string(c.line) + ": " + what);
}

}  // namespace host
