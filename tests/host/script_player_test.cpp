// The script player against a recording target: what each command does frame by frame, optional
// ('?') lines, waits in the background, and node centres.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/node.h"
#include "script_player.h"

namespace {

using engine::TouchPhase;

// Records what the player asks for, one line a call, with the frame it happened in.
class RecordingTarget : public host::ScriptTarget {
 public:
  // A small tree for node lookups. The button's box starts at 100 + 10, 200 + 10 and is 40 x 20,
  // so its centre is (130, 220), the point the touch tests expect.
  RecordingTarget() : scene_(engine::Node::create()) {
    auto* layer = engine::Node::create();
    layer->setName("Layer");
    layer->setPosition(100, 200);
    scene_->addChild(layer);
    auto* button = engine::Node::create();
    button->setName("Button_Go");
    button->setContentSize({40, 20});
    button->setPosition(10, 10);
    layer->addChild(button);
  }
  ~RecordingTarget() override {
    // Gives up the scene reference before draining the pool, so that the drain can free the nodes
    // before the next test.
    scene_.reset();
    engine::AutoreleasePool::current().drain();
  }

  engine::Node* scriptScene() const override { return scene_.get(); }
  // At 0.1 s a frame, "wait 0.2" is two frames; the frame numbers in the expected events rest on
  // this value.
  double frameInterval() const override { return 0.1; }
  void pointer(TouchPhase phase, engine::Vec2 p) override {
    // Indexed by the phase's number, so the order has to match the TouchPhase enumerators.
    const char* names[] = {"began", "moved", "ended", "cancelled"};
    log("touch " + std::string(names[int(phase)]) + " " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)));
    // Ended and cancelled both lift the finger. The player gets this state back through
    // fingerDown() and fingerAt().
    down_ = phase == TouchPhase::Began || phase == TouchPhase::Moved;
    at_ = p;
  }
  bool fingerDown() const override { return down_; }
  engine::Vec2 fingerAt() const override { return at_; }
  // Logs x alone, cut to a whole number; the other two axes go unchecked here.
  void tilt(double x, double, double) override { log("tilt " + std::to_string(int(x))); }
  void goBackground() override {
    background_ = true;
    log("background");
  }
  void goForeground() override {
    background_ = false;
    log("foreground");
  }
  bool inBackground() const override { return background_; }
  // Only logs the request and leaves the frame counter alone, so skipped frames do not show in
  // later event numbers.
  void skipFrames(long frames) override { log("skip " + std::to_string(frames)); }
  bool writeDump(const std::string& path) override {
    log("dump " + path);
    return true;
  }
  bool textFocused() const override { return focused; }
  void typeText(const std::string& utf8) override { log("type " + utf8); }
  void composeText(const std::string& utf8) override { log("compose " + utf8); }
  // Anything other than Return is logged as backspace.
  void pressKey(host::TextKey key) override { log(key == host::TextKey::Return ? "key return" : "key backspace"); }

  void log(const std::string& what) { events.push_back(std::to_string(frame) + ": " + what); }

  // Advanced by the loop that drives the player, not by the player itself, after a playFrame()
  // that returned true.
  int frame = 0;
  // Public so that a test can take the focus away before playing.
  bool focused = true;
  std::vector<std::string> events;

 private:
  engine::RefPtr<engine::Node> scene_;
  bool down_ = false, background_ = false;
  engine::Vec2 at_;
};

// Plays the script to its end; returns the events.
std::vector<std::string> play(const std::string& source, bool fast = true) {
  RecordingTarget target;
  // Errors from parsing or playing pass out of this function, and the events recorded until then
  // are lost with the target.
  host::ScriptPlayer player("s.txt", host::parseScript(source, "s.txt"), "out/", target, fast);
  while (player.playFrame()) ++target.frame;
  return target.events;
}

using Events = std::vector<std::string>;

TEST(ScriptPlayer, TouchesPointsAndNodeCentresAFrameApart) {
  // A touch takes two frames, one to press and one to release. The first two touches fill frames 0
  // to 3, the wait takes 4 and 5, and the last touch begins at 6.
  EXPECT_EQ(play("touch 5 6\ntouch Button_Go\nwait 0.2\ntouch Layer/Button_Go\n"),
            (Events{"0: touch began 5 6", "1: touch ended 5 6", "2: touch began 130 220", "3: touch ended 130 220",
                    "6: touch began 130 220", "7: touch ended 130 220"}));
}

TEST(ScriptPlayer, OptionalLinesAreSkippedWhenTheirNodeIsMissing) {
  // A skipped line costs no frame: the second line's touch still begins at frame 0, and the tilt
  // comes right after its release, at 2.
  EXPECT_EQ(play("?touch Panel_Discovery/Button_Close\n? touch Button_Go\n?press Missing\ntilt 1 0 0\n"),
            (Events{"0: touch began 130 220", "1: touch ended 130 220", "2: tilt 1"}));
  // Without '?' the missing node stops the script at its line.
  try {
    play("touch Button_Go\ntouch Missing\n");
    ADD_FAILURE() << "no error";
  } catch (const host::ScriptError& e) {
    EXPECT_STREQ(e.what(), "s.txt:2: no node 'Missing' in the running scene");
  }
}

TEST(ScriptPlayer, AWaitInTheBackgroundPassesAtOnceWhenFast) {
  const char* script = "background\nwait 1\nforeground\nwait 0.2\ndump a.json\n";
  // Ten frames of 0.1 s: nine skipped on the clock, the last one run as the host's frame.
  EXPECT_EQ(play(script, true), (Events{"0: background", "0: skip 9", "1: foreground", "3: dump out/a.json"}));
  // Without fast the second of waiting is ten real frames, so foreground comes at 10. Background,
  // foreground and dump use no frame of their own.
  EXPECT_EQ(play(script, false), (Events{"0: background", "10: foreground", "12: dump out/a.json"}));
  // In the foreground a fast script's wait still runs every frame.
  EXPECT_EQ(play("wait 0.3\ndump a.json\n", true), (Events{"3: dump out/a.json"}));
}

TEST(ScriptPlayer, DragMovesInFrameSteps) {
  // 0.3 s at 0.1 s a frame gives three moves of (10, 20). The release waits for a frame of its own
  // after the last move.
  EXPECT_EQ(play("drag 0 0 30 60 0.3\n"), (Events{"0: touch began 0 0", "1: touch moved 10 20", "2: touch moved 20 40",
                                                  "3: touch moved 30 60", "4: touch ended 30 60"}));
}

TEST(ScriptPlayer, ScreenshotsWaitForTheDrawnFrame) {
  RecordingTarget target;
  host::ScriptPlayer player("s.txt", host::parseScript("screenshot a\nscreenshot b.png\nwait 0.1\n", "s.txt"), "out/",
                            target, true);
  // Both screenshot lines run in this one frame and are queued. The 0.1 s wait uses up the same
  // frame, which is why the next playFrame() returns false.
  ASSERT_TRUE(player.playFrame());
  ASSERT_TRUE(player.wantsScreenshots());
  std::vector<std::string> written;
  player.writeScreenshots([&](const std::string& path) {
    written.push_back(path);
    return true;
  });
  // The output folder goes in front of the names, and "a" has gained its ".png".
  EXPECT_EQ(written, (std::vector<std::string>{"out/a.png", "out/b.png"}));
  // Writing empties the queue, while the list of written files stays for the caller to read.
  EXPECT_FALSE(player.wantsScreenshots());
  EXPECT_EQ(player.screenshotsWritten(), written);
  EXPECT_FALSE(player.playFrame());

  host::ScriptPlayer failing("s.txt", host::parseScript("screenshot c\n", "s.txt"), "out/", target, true);
  failing.playFrame();
  // A writer that reports failure stops the script with an error instead of being passed over.
  EXPECT_THROW(failing.writeScreenshots([](const std::string&) { return false; }), host::ScriptError);
}

TEST(ScriptPlayer, TextCommandsTakeAFrameEachAndNeedAFocusedField) {
  // A bare compose hands over an empty text, which leaves the trailing space in "compose ".
  EXPECT_EQ(play("type ab\ncompose かな\ncompose\nkey backspace\nkey return\n"),
            (Events{"0: type ab", "1: compose かな", "2: compose ", "3: key backspace", "4: key return"}));
  for (const char* source : {"wait 0.1\ntype abc\n", "wait 0.1\ncompose x\n"}) {
    SCOPED_TRACE(source);
    RecordingTarget target;
    target.focused = false;
    host::ScriptPlayer player("s.txt", host::parseScript(source, "s.txt"), "out/", target, true);
    try {
      while (player.playFrame()) ++target.frame;
      ADD_FAILURE() << "no error";
    } catch (const host::ScriptError& e) {
      EXPECT_STREQ(e.what(), "s.txt:2: no text field has the focus");
    }
    // The focus is checked before the target is called, so nothing was typed or composed.
    EXPECT_TRUE(target.events.empty());
  }
}

TEST(ScriptPlayer, FingerErrorsNameTheLine) {
  // std::pair turns the literals into plain pointers, which gives both entries the same type
  // despite their different lengths. In the second script the press is still held when the touch
  // arrives.
  for (const auto& [source, message] : {std::pair{"wait 0.1\nrelease\n", "s.txt:2: no finger is down"},
                                        std::pair{"press 1 1\ntouch 2 2\n", "s.txt:2: a finger is already down"}}) {
    SCOPED_TRACE(source);
    try {
      play(source);
      ADD_FAILURE() << "no error";
    } catch (const host::ScriptError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

}  // namespace
