// The engine pieces the host builds on: every JNI helper call reaches the call observers (the
// dump's "bridge" section), and HTTP requests in flight and sounds being started count as
// real-time work (what keeps a fast script from running ahead of them).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/jni.h"
#include "engine/realtime_work.h"
#include "engine/task_queue.h"

namespace {

using engine::RealTimeWork;
using engine::jni::CallRecord;
using engine::jni::Status;

// --- call observers ------------------------------------------------------------------------------

class CallObserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a JVM each helper ends in kNoJavaVM, the one outcome the cases below compare with.
    ASSERT_EQ(engine::jni::getJavaVM(), nullptr) << "these cases run without a JVM";
    handle_ = engine::jni::addCallObserver([this](const CallRecord& r) { records_.push_back(r); });
  }
  // The observer writes into this fixture's records_, and each test gets a new fixture, so one
  // left registered would write into a destroyed vector.
  void TearDown() override { engine::jni::removeCallObserver(handle_); }

  int handle_ = -1;
  std::vector<CallRecord> records_;
};

// One helper call and what its record must say. The call is a plain function pointer, so its
// lambda can capture nothing.
struct HelperCase {
  const char* name;
  void (*call)();
  const char* method;
  const char* signature;
};

const HelperCase kHelpers[] = {
    {"Void", [] { engine::jni::callStatic("org/example/A", "ping", "(ILjava/lang/String;Z)V", {7, "text", true}); },
     "ping", "(ILjava/lang/String;Z)V"},
    {"Boolean", [] { (void)engine::jni::callStaticBoolean("org/example/A", "ready", "(I)Z", {7}); }, "ready", "(I)Z"},
    {"Int", [] { (void)engine::jni::callStaticInt("org/example/A", "count", "(Ljava/lang/String;)I", {"text"}); },
     "count", "(Ljava/lang/String;)I"},
    {"String", [] { (void)engine::jni::callStaticString("org/example/A", "name", "(Z)Ljava/lang/String;", {true}); },
     "name", "(Z)Ljava/lang/String;"},
    {"NewObject", [] { engine::jni::callOnNewObject("org/example/A", "send", "(I)V", {7}); }, "send", "(I)V"},
};

TEST_F(CallObserverTest, EveryHelperReportsItsCallWithTheOutcome) {
  for (const HelperCase& c : kHelpers) {
    SCOPED_TRACE(c.name);
    // Emptied for each helper, so that a size of 1 means this call was reported exactly once.
    records_.clear();
    c.call();
    ASSERT_EQ(records_.size(), 1u);
    EXPECT_EQ(records_[0].classPath, "org/example/A");
    EXPECT_EQ(records_[0].method, c.method);
    EXPECT_EQ(records_[0].signature, c.signature);
    EXPECT_EQ(records_[0].status, Status::kNoJavaVM);
  }
}

TEST_F(CallObserverTest, ArgumentsArriveAsGiven) {
  kHelpers[0].call();
  ASSERT_EQ(records_.size(), 1u);
  const auto& args = records_[0].args;
  ASSERT_EQ(args.size(), 3u);
  // std::get throws when another type is held, so these lines check the types too: the literal
  // "text" must arrive as a string and not turn into a bool.
  EXPECT_EQ(std::get<std::int32_t>(args[0].value()), 7);
  EXPECT_EQ(std::get<std::string>(args[1].value()), "text");
  EXPECT_TRUE(std::get<bool>(args[2].value()));
}

// The first call reaches both observers, the second only the fixture's, which leaves one method
// name in the local list and two records in records_.
TEST_F(CallObserverTest, RemovedObserverHearsNothingAndOthersStillDo) {
  std::vector<std::string> second;
  const int other = engine::jni::addCallObserver([&](const CallRecord& r) { second.push_back(r.method); });
  kHelpers[1].call();
  engine::jni::removeCallObserver(other);
  kHelpers[2].call();
  EXPECT_EQ(second, std::vector<std::string>{"ready"});
  EXPECT_EQ(records_.size(), 2u);
}

// --- HTTP requests ------------------------------------------------------------------------------

class HttpWorkTest : public ::testing::Test {
 protected:
  HttpWorkTest() {
    auto backend = std::make_unique<engine::TestHttpBackend>();
    // The client takes over the backend below; this plain pointer stays usable only while client_
    // lives.
    backend_ = backend.get();
    client_ = std::make_unique<engine::HttpClient>(std::move(backend), queue_);
  }

  void send() {
    engine::HttpRequest request;
    request.url = "http://127.0.0.1:1/x";
    request.callback = [this](const engine::HttpResponse&) { ++answers_; };
    client_->send(std::move(request));
  }

  // Declared before the client that is built on it, so it is destroyed after it.
  engine::TaskQueue queue_;
  engine::TestHttpBackend* backend_ = nullptr;
  std::unique_ptr<engine::HttpClient> client_;
  int answers_ = 0;
};

// Work ends when the answer is queued, not when its callback runs. Two requests count 2; the first
// answer leaves 1 with answers_ still 0 until the queue runs; the second brings the count back
// without the queue being run again.
TEST_F(HttpWorkTest, RequestIsPendingUntilItsAnswerWaitsOnTheMainThread) {
  // The count is shared by the whole process, so the tests compare with its value at the start and
  // not with zero.
  const std::size_t before = RealTimeWork::pending();
  send();
  send();
  EXPECT_EQ(RealTimeWork::pending(), before + 2);
  engine::HttpResponse ok;
  ok.succeeded = true;
  ok.statusCode = 200;
  ASSERT_TRUE(backend_->respondNext(ok));
  EXPECT_EQ(RealTimeWork::pending(), before + 1);
  // The answer is queued for the main thread by the time the work has ended.
  EXPECT_EQ(queue_.pending(), 1u);
  EXPECT_EQ(answers_, 0);
  queue_.runPending();
  EXPECT_EQ(answers_, 1);
  ASSERT_TRUE(backend_->respondNext(ok));
  EXPECT_EQ(RealTimeWork::pending(), before);
}

TEST_F(HttpWorkTest, RequestDroppedByAShutDownEndsItsWork) {
  const std::size_t before = RealTimeWork::pending();
  send();
  EXPECT_EQ(RealTimeWork::pending(), before + 1);
  client_->shutdown();
  EXPECT_EQ(RealTimeWork::pending(), before);
  send();  // refused by the shut-down backend
  EXPECT_EQ(RealTimeWork::pending(), before);
  // Running the queue shows that neither the dropped nor the refused request left an answer behind
  // for its callback.
  queue_.runPending();
  EXPECT_EQ(answers_, 0);
}

// --- sound starts -------------------------------------------------------------------------------

class SoundStartTest : public ::testing::Test {
 protected:
  // Chosen before the first engine is created, as SDL reads the variable when it opens audio; the
  // dummy driver needs no sound device.
  static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

  void SetUp() override {
    // The search paths belong to a process-wide object, so they are kept here and put back in
    // TearDown.
    previousPaths_ = engine::Files::instance().getSearchPaths();
    engine::Files::instance().setSearchPaths({std::string(VELMORA_CONTENT_DIR) + "/"});
    audio_ = engine::createMixerAudioEngine(&queue_);
  }
  void TearDown() override {
    // The engine holds a pointer to queue_, so it goes first. After a test that has already closed
    // it, this does nothing.
    audio_.reset();
    engine::Files::instance().setSearchPaths(previousPaths_);
  }

  // Waits for the audio thread to mix, up to ten seconds; false when the work is still pending.
  static bool workEndsBy(std::size_t level) {
    // 2000 rounds of 5 ms make the ten seconds; the loop stops as soon as the level is reached.
    for (int i = 0; i < 2000 && RealTimeWork::pending() > level; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Equality also fails a count that fell below the level, as it would if one start were ended
    // twice.
    return RealTimeWork::pending() == level;
  }

  engine::TaskQueue queue_;
  std::vector<std::string> previousPaths_;
  std::shared_ptr<engine::AudioEngine> audio_;
};

TEST_F(SoundStartTest, StartIsPendingUntilTheMixerPlaysIt) {
  const std::size_t before = RealTimeWork::pending();
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    const int id = audio_->play("sounds/se/03.mp3", loop);
    ASSERT_NE(id, engine::kInvalidAudioId);
    // The mixer runs on its own thread and may already have played the sound (a busy machine can
    // hold this thread back past the mixer's next pass); it never counts it twice.
    EXPECT_LE(RealTimeWork::pending(), before + 1);
    EXPECT_GE(RealTimeWork::pending(), before);
    // What counts is the start and not the playing: the looping sound is still going when its work
    // ends.
    EXPECT_TRUE(workEndsBy(before));
    audio_->stop(id);
    // Stopping a sound whose start has already ended must not take a second one off the count.
    EXPECT_EQ(RealTimeWork::pending(), before);
  }
}

TEST_F(SoundStartTest, StoppedOrPausedBeforeMixingEndsTheWork) {
  const std::size_t before = RealTimeWork::pending();
  const int stopped = audio_->play("sounds/bgm/title.mp3", true);
  ASSERT_NE(stopped, engine::kInvalidAudioId);
  audio_->stop(stopped);
  // Read at once, with no wait for the mixer: the stop itself has to end the work if the mixer has
  // not got there first.
  EXPECT_EQ(RealTimeWork::pending(), before);

  const int paused = audio_->play("sounds/bgm/title.mp3", true);
  ASSERT_NE(paused, engine::kInvalidAudioId);
  // A paused sound may not be mixed for as long as the pause lasts, so its start must not stay
  // pending until then.
  audio_->pauseAll();
  EXPECT_EQ(RealTimeWork::pending(), before);
  audio_->resumeAll();
  audio_->stopAll();

  // A missing file starts nothing.
  EXPECT_EQ(audio_->play("sounds/se/none.mp3"), engine::kInvalidAudioId);
  // Covers the missing file as well as the resume and stop before it, neither of which may leave
  // work behind.
  EXPECT_EQ(RealTimeWork::pending(), before);
}

TEST_F(SoundStartTest, ClosingTheEngineEndsStartsNotYetMixed) {
  const std::size_t before = RealTimeWork::pending();
  ASSERT_NE(audio_->play("sounds/bgm/title.mp3", true), engine::kInvalidAudioId);
  // This drops the fixture's only reference to the engine, and the count is read right after it,
  // so closing must end the start without help from the mixer.
  audio_.reset();
  EXPECT_EQ(RealTimeWork::pending(), before);
}

}  // namespace
