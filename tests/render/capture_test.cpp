// Screen capture writes the drawn frame to a PNG in the writable folder and reports on the main
// thread; an unwritable folder or a name outside the folder reports failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/capture.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/realtime_work.h"
#include "engine/texture.h"

namespace {

namespace fs = std::filesystem;

// The fixture gives a test an empty folder of its own as the writable path and a freshly reset
// director. The director, the file service and the capture service are reached through instance(),
// so state set by one test would otherwise carry into the next.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test programs that run at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("velmora-capture-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    engine::Director::instance().reset();
    engine::Files::instance().setWritablePath(dir_.string());
  }
  void TearDown() override {
    // Writers are waited for before the folder goes, since one still running could write into a
    // folder that is being removed.
    engine::ScreenCapture::instance().waitForWriters();
    engine::Director::instance().getTaskQueue().runPending();
    fs::remove_all(dir_);
  }

  // A 4 x 2 frame: the left column red, the rest green.
  static bool frame(int& w, int& h, std::vector<std::uint8_t>& rgba) {
    w = 4;
    h = 2;
    // 4 x 2 pixels of 4 bytes make 32. The zero fill also supplies the blue channel, which the
    // loop leaves alone.
    rgba.assign(32, 0);
    for (int i = 0; i < 8; ++i) {
      // Pixels are counted row by row, so i = 0 and i = 4 are the left column.
      const bool left = i % 4 == 0;
      rgba[i * 4 + 0] = left ? 255 : 0;
      rgba[i * 4 + 1] = left ? 0 : 255;
      rgba[i * 4 + 3] = 255;
    }
    return true;
  }

  struct Result {
    int calls = 0;
    bool ok = false;
    std::string path;
  };

  // The callback keeps a reference to r, so the Result must live until the main thread's queue has
  // run. Counting the calls shows a missing report as well as a double one.
  engine::CaptureCallback record(Result& r) {
    return [&r](bool ok, const std::string& path) {
      ++r.calls;
      r.ok = ok;
      r.path = path;
    };
  }

  // Serves the queued captures with the test frame and delivers the results like a tick.
  void drawFrameAndDeliver(const engine::FrameReader& reader = frame) {
    // The order matters: the frame starts the writers, waiting lets them queue their results, and
    // runPending then calls the callbacks on this thread.
    engine::ScreenCapture::instance().frameDrawn(reader);
    engine::ScreenCapture::instance().waitForWriters();
    engine::Director::instance().getTaskQueue().runPending();
  }

  fs::path dir_;
};

TEST_F(CaptureTest, WritesTheNextFrameAndReportsOnTheMainThread) {
  Result r;
  // The counter is shared by the whole program, so the test compares with its starting value and
  // does not expect zero.
  const std::size_t before = engine::RealTimeWork::pending();
  engine::captureScreen(record(r), "shot.png");
  EXPECT_EQ(engine::RealTimeWork::pending(), before + 1);
  EXPECT_EQ(r.calls, 0);  // nothing happens before a frame is drawn
  engine::ScreenCapture::instance().frameDrawn(frame);
  engine::ScreenCapture::instance().waitForWriters();
  EXPECT_EQ(r.calls, 0);  // the result waits for the main thread's queue
  // The work counts as finished once the writer is done, even though the callback has not run yet.
  EXPECT_EQ(engine::RealTimeWork::pending(), before);
  engine::Director::instance().getTaskQueue().runPending();
  ASSERT_EQ(r.calls, 1);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.path, (dir_ / "shot.png").string());

  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE(engine::decodePng(r.path, w, h, rgba));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(rgba[0], 255);       // top-left red
  EXPECT_EQ(rgba[4 + 1], 255);   // next pixel green
  // A row is 4 pixels of 4 bytes, so the second one starts at byte 16.
  EXPECT_EQ(rgba[16 + 0], 255);  // second row starts red again
}

TEST_F(CaptureTest, SeveralRequestsShareOneFrame) {
  Result a, b;
  engine::captureScreen(record(a), "a.png");
  engine::captureScreen(record(b), "b.png");
  // Both requests wait in the queue, and the single frameDrawn call in the helper must serve them
  // and empty it.
  EXPECT_EQ(engine::ScreenCapture::instance().queued(), 2u);
  drawFrameAndDeliver();
  EXPECT_TRUE(a.ok);
  EXPECT_TRUE(b.ok);
  EXPECT_TRUE(fs::exists(dir_ / "a.png"));
  EXPECT_TRUE(fs::exists(dir_ / "b.png"));
  EXPECT_EQ(engine::ScreenCapture::instance().queued(), 0u);
}

TEST_F(CaptureTest, FailuresAreReported) {
  struct Case {
    const char* what;
    std::string writable;  // relative to the test folder; "" keeps it
    std::string name;
    bool frameReadable;
  };
  // An ordinary file stands where the first case expects a folder.
  std::ofstream(dir_ / "plainfile") << "x";
  const Case cases[] = {
      {"folder is a file", "plainfile/", "shot.png", true},
      {"folder missing", "missing/deeper/", "shot.png", true},
      {"name climbs out", "", "../escape.png", true},
      {"absolute name", "", (dir_ / "abs.png").string(), true},
      {"empty name", "", "", true},
      {"frame unreadable", "", "shot.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Files::instance().setWritablePath((dir_ / c.writable).string());
    Result r;
    const std::size_t before = engine::RealTimeWork::pending();
    engine::captureScreen(record(r), c.name);
    // Both arms are turned into a FrameReader so that the conditional has one type.
    drawFrameAndDeliver(c.frameReadable ? engine::FrameReader(frame)
                                        : engine::FrameReader([](int&, int&, std::vector<std::uint8_t>&) { return false; }));
    EXPECT_EQ(r.calls, 1);
    EXPECT_FALSE(r.ok);
    // A failed capture must give its pending count back just as a successful one does.
    EXPECT_EQ(engine::RealTimeWork::pending(), before);
  }
  // From the test folder, ../escape.png would land in its parent.
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape.png"));
  EXPECT_FALSE(fs::exists(dir_ / "abs.png"));
  // The last case has a good folder and a good name, so an unreadable frame must not leave a file
  // behind either.
  EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
}

TEST_F(CaptureTest, SubfolderInsideTheWritableFolderIsAllowed) {
  fs::create_directories(dir_ / "shots");
  Result r;
  engine::captureScreen(record(r), "shots/one.png");
  drawFrameAndDeliver();
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(fs::exists(dir_ / "shots" / "one.png"));
}

TEST(WritePng, RejectsBadInput) {
  const auto dir = fs::temp_directory_path();
  EXPECT_FALSE(engine::writePng((dir / "velmora-bad.png").string(), 0, 1, {}));
  // A 2 x 2 picture needs 16 bytes and gets 8.
  EXPECT_FALSE(engine::writePng((dir / "velmora-bad.png").string(), 2, 2, std::vector<std::uint8_t>(8)));
  EXPECT_FALSE(fs::exists(dir / "velmora-bad.png"));
}

TEST(RealTimeWork, ScopeEndsUnlessReleased) {
  const std::size_t before = engine::RealTimeWork::pending();
  {
    engine::RealTimeWorkScope scope;
    EXPECT_EQ(engine::RealTimeWork::pending(), before + 1);
  }
  EXPECT_EQ(engine::RealTimeWork::pending(), before);
  {
    engine::RealTimeWorkScope scope;
    // After release the scope's end no longer lowers the count. That duty passes to the test,
    // which calls end() below to bring the shared counter back.
    scope.release();
  }
  EXPECT_EQ(engine::RealTimeWork::pending(), before + 1);
  engine::RealTimeWork::end();
  EXPECT_EQ(engine::RealTimeWork::pending(), before);
}

}  // namespace
