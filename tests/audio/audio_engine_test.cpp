// The audio engine's contract, on the recording backend: ids, missing files, states, volumes,
// finish callbacks through the main-thread queue, and the play listeners.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_test_support.h"
#include "engine/audio.h"
#include "engine/task_queue.h"

namespace {

using engine::AudioState;
using engine::kInvalidAudioId;

// The order of the members matters. The engine keeps a pointer to the queue, so the queue is
// declared first and destroyed after the engine; the content is made with the harness and follows
// it for the same reason.
class RecordingEngineTest : public ::testing::Test {
 protected:
  velmora::testing::EngineHarness harness;
  velmora::testing::AudioContent content{harness, {"sounds/a.mp3", "sounds/b.mp3"}};
  engine::TaskQueue queue;
  std::shared_ptr<engine::RecordingAudioEngine> audio = std::make_shared<engine::RecordingAudioEngine>(&queue);

  struct Finished {
    int id;
    std::string path;
  };
  std::vector<Finished> finished;

  // Records each end that is delivered for `id` in `finished`. Delivery goes through the queue, so
  // a test has to call queue.runPending() before it looks there.
  void watch(int id) {
    audio->setFinishCallback(id, [this](int ended, const std::string& path) { finished.push_back({ended, path}); });
  }
};

TEST_F(RecordingEngineTest, PlayRecordsPathLoopAndVolumeAndGivesDistinctIds) {
  const int first = audio->play("sounds/a.mp3", true, 0.25f);
  const int second = audio->play("sounds/b.mp3", false, 1.0f);
  // The same path is played again to show that an id belongs to one play and not to a file; the
  // volume left out here is expected to be 1.
  const int third = audio->play("sounds/a.mp3");
  ASSERT_NE(first, kInvalidAudioId);
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_NE(first, third);

  ASSERT_EQ(audio->plays().size(), 3u);
  EXPECT_EQ(audio->plays()[0].path, "sounds/a.mp3");
  EXPECT_TRUE(audio->plays()[0].loop);
  EXPECT_FLOAT_EQ(audio->plays()[0].volume, 0.25f);
  EXPECT_EQ(audio->plays()[1].id, second);
  EXPECT_FALSE(audio->plays()[1].loop);
  EXPECT_FLOAT_EQ(audio->plays()[2].volume, 1.0f);

  EXPECT_TRUE(audio->isLoop(first));
  EXPECT_FALSE(audio->isLoop(second));
  EXPECT_EQ(audio->getState(first), AudioState::Playing);
  EXPECT_EQ(audio->activeIds(), (std::vector<int>{first, second, third}));
}

TEST_F(RecordingEngineTest, MusicIsRecordedAsMusicAndANewTrackEndsTheOnePlaying) {
  const int effect = audio->play("sounds/b.mp3");
  const int first = audio->playMusic("sounds/a.mp3");
  // The callback is set before the second track starts, because that start is what ends the first
  // one.
  watch(first);
  const int second = audio->playMusic("sounds/b.mp3", false, 0.5f);
  ASSERT_EQ(audio->plays().size(), 3u);
  EXPECT_FALSE(audio->plays()[0].music);
  EXPECT_TRUE(audio->plays()[1].music);
  EXPECT_TRUE(audio->plays()[1].loop) << "music loops unless told";
  EXPECT_TRUE(audio->plays()[2].music);
  // The end of the replaced track is reported like any other, through the queue. One entry in
  // `finished` shows that neither the new track nor the effect ended with it.
  queue.runPending();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].id, first);
  EXPECT_EQ(audio->getState(effect), AudioState::Playing) << "effects play on beside the music";
  EXPECT_EQ(audio->getState(second), AudioState::Playing);
}

TEST_F(RecordingEngineTest, MissingFileGivesTheInvalidIdAndStartsNothing) {
  const int id = audio->play("sounds/missing.mp3", false, 1.0f);
  EXPECT_EQ(id, kInvalidAudioId);
  // The engine's own record leaves out a failed play, while play listeners are told of it with the
  // invalid id.
  EXPECT_TRUE(audio->plays().empty());
  EXPECT_EQ(audio->getState(id), AudioState::Error);
  EXPECT_FALSE(audio->isLoop(id));
  EXPECT_TRUE(audio->activeIds().empty());
}

TEST_F(RecordingEngineTest, OperationsOnUnknownIdsAreHarmless) {
  const int id = audio->play("sounds/a.mp3");
  // Covers both the reserved invalid id and a number that no play has given out.
  for (int unknown : {kInvalidAudioId, id + 100}) {
    audio->stop(unknown);
    audio->setVolume(unknown, 0.5f);
    audio->setFinishCallback(unknown, [](int, const std::string&) { FAIL() << "never called"; });
    EXPECT_EQ(audio->getState(unknown), AudioState::Error);
    EXPECT_FLOAT_EQ(audio->getVolume(unknown), 0.0f);
    EXPECT_FALSE(audio->finish(unknown));
  }
  EXPECT_EQ(audio->getState(id), AudioState::Playing);
  // The count of stops stays at 0, so a stop for an unknown id isn't counted.
  EXPECT_EQ(audio->stopCalls(), 0);
}

TEST_F(RecordingEngineTest, VolumeIsClampedToZeroToOne) {
  struct Case {
    float requested;
    float stored;
  };
  // Both limits, a value beyond each of them, and NaN, which compares false with everything and so
  // needs its own rule: it is stored as 0.
  const Case cases[] = {{0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {-0.5f, 0.0f}, {3.0f, 1.0f}, {std::nanf(""), 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    const int id = audio->play("sounds/a.mp3", false, c.requested);
    EXPECT_FLOAT_EQ(audio->getVolume(id), c.stored);
    EXPECT_FLOAT_EQ(audio->plays().back().volume, c.stored);
    // Setting 0.75 first makes sure the next call has something to change; otherwise a setVolume
    // that did nothing would pass, as play has already stored the expected value.
    audio->setVolume(id, 0.75f);
    audio->setVolume(id, c.requested);
    EXPECT_FLOAT_EQ(audio->getVolume(id), c.stored);
  }
}

TEST_F(RecordingEngineTest, FinishCallbackArrivesThroughTheQueueOnce) {
  const int id = audio->play("sounds/b.mp3");
  watch(id);
  // finish() takes effect at once for the state, which reads Error from here on, but only posts
  // the callback. The second finish() returns false and must not post another, which the second
  // runPending() below confirms.
  ASSERT_TRUE(audio->finish(id));
  EXPECT_TRUE(finished.empty()) << "the callback waits for the main-thread queue";
  EXPECT_EQ(audio->getState(id), AudioState::Error);
  EXPECT_FALSE(audio->finish(id)) << "a sound ends once";

  queue.runPending();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].id, id);
  EXPECT_EQ(finished[0].path, "sounds/b.mp3");
  queue.runPending();
  EXPECT_EQ(finished.size(), 1u);
  EXPECT_TRUE(audio->activeIds().empty());
}

TEST_F(RecordingEngineTest, LoopFlagIsStillReportedInsideTheFinishCallback) {
  const int id = audio->play("sounds/a.mp3", true);
  bool loopSeen = false;
  // The callback asks the engine about a sound that has already ended, so the engine has to keep
  // the loop flag until the callback has returned and drop it afterwards.
  audio->setFinishCallback(id, [&](int ended, const std::string&) { loopSeen = audio->isLoop(ended); });
  audio->finish(id);
  queue.runPending();
  EXPECT_TRUE(loopSeen);
  EXPECT_FALSE(audio->isLoop(id)) << "forgotten after the callback";
}

TEST_F(RecordingEngineTest, StoppingCancelsTheFinishCallback) {
  struct Case {
    const char* name;
    bool stopAll;
    bool endBeforeStop;
  };
  // The last two cases are the harder ones: the end has already been posted to the queue when the
  // stop comes, and the stop must still keep it from being delivered.
  const Case cases[] = {{"stop", false, false}, {"stopAll", true, false},
                        {"stop after the end, before delivery", false, true},
                        {"stopAll after the end, before delivery", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `finished` is shared by all the cases, so what an earlier one left must not be counted here.
    finished.clear();
    const int id = audio->play("sounds/a.mp3");
    watch(id);
    if (c.endBeforeStop) audio->finish(id);
    if (c.stopAll) {
      audio->stopAll();
    } else {
      audio->stop(id);
    }
    queue.runPending();
    EXPECT_TRUE(finished.empty());
    EXPECT_EQ(audio->getState(id), AudioState::Error);
    EXPECT_FALSE(audio->finish(id));
  }
}

TEST_F(RecordingEngineTest, PauseAndResumeAllChangeTheStateOfEverySound) {
  const int a = audio->play("sounds/a.mp3", true);
  const int b = audio->play("sounds/b.mp3");
  audio->pauseAll();
  EXPECT_EQ(audio->getState(a), AudioState::Paused);
  EXPECT_EQ(audio->getState(b), AudioState::Paused);
  // pauseAll acts on the sounds that exist when it is called and doesn't hold back later ones, so
  // this sound plays and resumeAll finds nothing to change in it.
  const int c = audio->play("sounds/b.mp3");
  EXPECT_EQ(audio->getState(c), AudioState::Playing) << "a sound started while paused plays";
  audio->resumeAll();
  for (int id : {a, b, c}) EXPECT_EQ(audio->getState(id), AudioState::Playing);
}

TEST_F(RecordingEngineTest, APausedSoundCanStillFinish) {
  const int id = audio->play("sounds/a.mp3");
  watch(id);
  audio->pauseAll();
  EXPECT_TRUE(audio->finish(id));
  queue.runPending();
  EXPECT_EQ(finished.size(), 1u);
}

TEST_F(RecordingEngineTest, ACallbackMayStartAndStopSounds) {
  const int first = audio->play("sounds/a.mp3");
  int started = kInvalidAudioId;
  // The callback changes the engine's set of sounds while the engine is delivering an end. The
  // sound started inside it must survive, which the single active id at the end shows.
  audio->setFinishCallback(first, [&](int, const std::string&) {
    audio->stopAll();
    started = audio->play("sounds/b.mp3");
  });
  audio->finish(first);
  queue.runPending();
  ASSERT_NE(started, kInvalidAudioId);
  EXPECT_EQ(audio->getState(started), AudioState::Playing);
  EXPECT_EQ(audio->activeIds(), std::vector<int>{started});
}

TEST_F(RecordingEngineTest, ListenersSeeEveryPlayRequestIncludingMissingFiles) {
  std::vector<engine::PlayedSound> seen;
  const int handle = audio->addPlayListener([&](const engine::PlayedSound& p) { seen.push_back(p); });
  const int id = audio->play("sounds/a.mp3", true, 0.5f);
  audio->play("sounds/none.mp3", false, 0.2f);
  // Of the three plays, the listener sees the two made before its removal, the missing file among
  // them.
  audio->removePlayListener(handle);
  audio->play("sounds/b.mp3");

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].id, id);
  EXPECT_EQ(seen[0].path, "sounds/a.mp3");
  EXPECT_TRUE(seen[0].loop);
  EXPECT_FLOAT_EQ(seen[0].volume, 0.5f);
  EXPECT_EQ(seen[1].id, kInvalidAudioId);
  EXPECT_EQ(seen[1].path, "sounds/none.mp3");
}

TEST_F(RecordingEngineTest, PlayLogKeepsEntriesUntilClearedAndDetachesWhenGone) {
  {
    engine::PlayLog log(audio);
    audio->play("sounds/a.mp3");
    audio->play("sounds/b.mp3", true);
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[1].path, "sounds/b.mp3");
    log.clear();
    EXPECT_TRUE(log.entries().empty());
    audio->play("sounds/a.mp3");
    EXPECT_EQ(log.entries().size(), 1u);
  }
  EXPECT_NE(audio->play("sounds/a.mp3"), kInvalidAudioId) << "no listener left behind";
}

TEST_F(RecordingEngineTest, CallbackPostedBeforeTheEngineIsDestroyedDoesNothing) {
  bool called = false;
  const int id = audio->play("sounds/a.mp3");
  audio->setFinishCallback(id, [&](int, const std::string&) { called = true; });
  audio->finish(id);
  // The end is still waiting in the queue when the fixture gives up its engine. The queue outlives
  // it, so the posted task has to notice that the engine is gone.
  audio.reset();
  queue.runPending();
  EXPECT_FALSE(called);
}

TEST(AudioEngineAccessor, InstalledEngineIsTheProcessWideOne) {
  auto recording = std::make_shared<engine::RecordingAudioEngine>();
  engine::setAudioEngine(recording);
  EXPECT_EQ(&engine::audioEngine(), recording.get());
  EXPECT_EQ(engine::sharedAudioEngine(), recording);
  // Made without an argument, the log listens to the installed engine, so it has to be created
  // after setAudioEngine. The file does not exist, yet the request is logged with the invalid id.
  engine::PlayLog log;
  engine::audioEngine().play("nowhere/x.mp3");
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].id, kInvalidAudioId);
  // The installed engine is shared by the whole process, so it is taken out again before other
  // tests run.
  engine::setAudioEngine(nullptr);
}

TEST(AudioEngineAccessor, DefaultQueueIsTheDirectorsRunAtTheNextTick) {
  velmora::testing::EngineHarness harness;
  velmora::testing::AudioContent content{harness, {"sounds/a.mp3"}};
  // No queue is passed here, unlike in the fixture above, so the callback goes to the director's
  // queue: the count is still 0 after finish() and becomes 1 with the harness's next tick.
  engine::RecordingAudioEngine audio;
  const int id = audio.play("sounds/a.mp3");
  int calls = 0;
  audio.setFinishCallback(id, [&](int, const std::string&) { ++calls; });
  audio.finish(id);
  EXPECT_EQ(calls, 0);
  harness.tick();
  EXPECT_EQ(calls, 1);
}

}  // namespace
