// Sound playback: play a file by path with a loop flag and a volume, stop, pause and resume every
// sound, per-sound volume and state, and a callback when a sound ends by itself. Effects (play) are
// decoded whole once and kept, since they start often and must start at once; music (playMusic) is
// streamed from its file while it plays, one track at a time, and its memory is given back when it
// stops or ends. Under a memory warning (memory_warning.h) the engine frees the decoded effects
// that are not playing.
//
// AudioEngine is the contract the game plays through. Two backends implement it: the SDL2_mixer
// one (createMixerAudioEngine, real playback; with no sound device it opens SDL's "dummy" driver,
// which mixes in real time into nothing) and RecordingAudioEngine for tests, which plays nothing,
// records every play and ends a sound when the test says so. The process-wide engine is reached
// through audioEngine(); the host or a test installs one with setAudioEngine().
//
// Paths are content names resolved through Files (search paths); a file that is not found, or that
// cannot be decoded, gives kInvalidAudioId. Ids are never reused within one engine.
//
// Threads: every operation is for the main thread. Finish callbacks are posted to the main-thread
// task queue (by default the Director's, run at the start of every tick), so they always arrive on
// the main thread, never inside play/stop. Stopping a sound (stop, stopAll) does not call its
// finish callback.
//
// Observing plays: every play request, found or not, is reported to the play listeners with the
// id it got (kInvalidAudioId for a missing file). PlayLog is a ready-made listener that keeps the
// list, for state dumps and scenario tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class TaskQueue;

inline constexpr int kInvalidAudioId = -1;

enum class AudioState {
  Error,    // no such sound: never started, stopped, or already finished
  Playing,
  Paused,
};

// One play request as the listeners see it.
struct PlayedSound {
  int id = kInvalidAudioId;
  std::string path;  // the path as the caller gave it
  bool loop = false;
  float volume = 1.0f;
  bool music = false;  // started with playMusic
};

class AudioEngine {
 public:
  using FinishCallback = std::function<void(int id, const std::string& path)>;
  using PlayListener = std::function<void(const PlayedSound&)>;

  // Finish callbacks go to `mainThreadQueue`; nullptr means the Director's task queue.
  explicit AudioEngine(TaskQueue* mainThreadQueue = nullptr);
  virtual ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  // Starts the file once (loop false) or until stopped (loop true) at volume 0 … 1 (clamped).
  int play(const std::string& path, bool loop = false, float volume = 1.0f);
  // The same for a music track, streamed while it plays. Only one track plays at a time: starting
  // another ends the one playing (its finish callback runs as when it ends by itself).
  int playMusic(const std::string& path, bool loop = true, float volume = 1.0f);
  void stop(int id);
  void stopAll();
  void pauseAll();
  void resumeAll();
  void setVolume(int id, float volume);
  // The volume last set for a sound; 0 for an unknown id.
  float getVolume(int id) const;
  AudioState getState(int id) const;
  // Whether the sound was started looping; still answered inside its finish callback. False for
  // an unknown id.
  bool isLoop(int id) const;
  // Replaces the sound's finish callback; ignored for an unknown id. The callback runs once, on the
  // main thread, after the sound has ended by itself (its state is Error by then). Stopping the
  // sound before the callback has run cancels it.
  void setFinishCallback(int id, FinishCallback callback);

  // Listeners are told of every play request after it has been handled. Returns a handle.
  int addPlayListener(PlayListener listener);
  void removePlayListener(int handle);

  // The sounds that exist now (playing or paused), by id.
  std::vector<int> activeIds() const;

 protected:
  struct Sound {
    std::string path;      // as requested
    std::string fullPath;  // resolved through Files
    bool loop = false;
    float volume = 1.0f;
    bool paused = false;
    bool ended = false;  // ended by itself; kept until its finish callback has run
    bool music = false;  // streamed (playMusic)
    FinishCallback onFinish;
  };

  // Backend hooks. startSound returns false when the file cannot be played; the base then
  // reports kInvalidAudioId.
  virtual bool startSound(int id, Sound& sound) = 0;
  virtual void stopSound(int id, Sound& sound) = 0;
  virtual void stopAllSounds() = 0;
  virtual void pauseAllSounds() = 0;
  virtual void resumeAllSounds() = 0;
  virtual void applyVolume(int id, Sound& sound) = 0;
  // A memory warning: frees what is decoded but not playing.
  virtual void releaseUnusedSounds() {}

  // A backend calls this on the main thread when a sound has ended by itself. The sound's
  // callback is posted to the main-thread queue; the sound is forgotten once it has run.
  void soundEnded(int id);
  // The sound, playing, paused or ended; nullptr for an unknown id.
  const Sound* findSound(int id) const;
  TaskQueue& mainThreadQueue() const;

 private:
  int start(const std::string& path, bool loop, float volume, bool music);
  void endPlayingMusic();
  void deliverFinish(int id);

  TaskQueue* queue_;
  int memoryWarning_ = -1;
  // Posted finish tasks hold a weak reference, so one that runs after the engine is gone does nothing.
  std::shared_ptr<AudioEngine*> self_;
  int nextId_ = 0;
  std::map<int, Sound> sounds_;
  int nextListener_ = 0;
  std::map<int, PlayListener> listeners_;
};

// The test backend: nothing is heard, every play is recorded, a sound ends only through finish().
class RecordingAudioEngine : public AudioEngine {
 public:
  explicit RecordingAudioEngine(TaskQueue* mainThreadQueue = nullptr) : AudioEngine(mainThreadQueue) {}

  // Every successful start, in order (failed ones are not started and not recorded here).
  const std::vector<PlayedSound>& plays() const { return plays_; }
  void clearPlays() { plays_.clear(); }
  // Ends a playing or paused sound as if it had reached its end (also a looping one). False for an
  // unknown id. Its finish callback is posted to the main-thread queue.
  bool finish(int id);
  int stopCalls() const { return stopCalls_; }
  int stopAllCalls() const { return stopAllCalls_; }
  // How many memory warnings asked it to free the sounds not playing.
  int releaseCalls() const { return releaseCalls_; }

 protected:
  bool startSound(int id, Sound& sound) override;
  void stopSound(int id, Sound& sound) override { ++stopCalls_; }
  void stopAllSounds() override { ++stopAllCalls_; }
  void pauseAllSounds() override {}
  void resumeAllSounds() override {}
  void applyVolume(int id, Sound& sound) override {}
  void releaseUnusedSounds() override { ++releaseCalls_; }

 private:
  std::vector<PlayedSound> plays_;
  int releaseCalls_ = 0;
  int stopCalls_ = 0;
  int stopAllCalls_ = 0;
};

// The SDL2_mixer backend. Opens the default sound device, or SDL's "dummy" driver when there is
// none (SDL_AUDIODRIVER chooses the driver as usual). If even that fails it reports once on
// standard error and every play returns kInvalidAudioId. Decoded effects are cached by path until a
// memory warning frees those not playing; music is SDL_mixer's music stream, opened at the start
// of a track and freed when it stops or ends.
std::shared_ptr<AudioEngine> createMixerAudioEngine(TaskQueue* mainThreadQueue = nullptr);

// The process-wide engine. The first call without one installed creates the SDL2_mixer backend.
AudioEngine& audioEngine();
std::shared_ptr<AudioEngine> sharedAudioEngine();
// Installs `engine` (nullptr: the next audioEngine() creates the SDL2_mixer backend again).
void setAudioEngine(std::shared_ptr<AudioEngine> engine);

// Keeps the list of play requests of one engine; holds the engine while it lives.
class PlayLog {
 public:
  explicit PlayLog(std::shared_ptr<AudioEngine> engine = sharedAudioEngine());
  ~PlayLog();
  PlayLog(const PlayLog&) = delete;
  PlayLog& operator=(const PlayLog&) = delete;

  const std::vector<PlayedSound>& entries() const { return entries_; }
  void clear() { entries_.clear(); }

 private:
  std::shared_ptr<AudioEngine> engine_;
  int handle_;
  std::vector<PlayedSound> entries_;
};

}  // namespace engine
