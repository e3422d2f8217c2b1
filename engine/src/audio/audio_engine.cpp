/*
 * Keeps the table of playing sounds and their state, and leaves the sound output to a backend
 * through hooks such as startSound and stopSound. A play resolves its path, and its sound enters
 * the table only once the backend has accepted it. A natural end takes two steps: soundEnded marks
 * the entry and posts a task, then deliverFinish runs the finish callback from that task and
 * erases the entry. Stopping a sound erases its entry at once, so its callback never runs. The
 * shared engine is created on first use unless one was installed before.
 */
#include <cmath>
#include <utility>

#include "engine/audio.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/memory_warning.h"
#include "engine/task_queue.h"

namespace engine {

namespace {

float clampVolume(float volume) {
  if (!(volume >= 0.0f)) return 0.0f;  // also catches NaN
  return volume > 1.0f ? 1.0f : volume;
}

std::shared_ptr<AudioEngine>& installedEngine() {
  static std::shared_ptr<AudioEngine> engine;
  return engine;
}

}  // namespace

AudioEngine::AudioEngine(TaskQueue* mainThreadQueue)
    : queue_(mainThreadQueue), self_(std::make_shared<AudioEngine*>(this)) {
  // The listener captures this, so the destructor has to remove it.
  memoryWarning_ = addMemoryWarningListener([this] { releaseUnusedSounds(); });
}

AudioEngine::~AudioEngine() { removeMemoryWarningListener(memoryWarning_); }

TaskQueue& AudioEngine::mainThreadQueue() const {
  return queue_ ? *queue_ : Director::instance().getTaskQueue();
}

int AudioEngine::play(const std::string& path, bool loop, float volume) {
  return start(path, loop, volume, false);
}

int AudioEngine::playMusic(const std::string& path, bool loop, float volume) {
  return start(path, loop, volume, true);
}

int AudioEngine::start(const std::string& path, bool loop, float volume, bool music) {
  Sound sound;
  sound.path = path;
  sound.music = music;
  sound.fullPath = Files::instance().fullPathForFilename(path);
  sound.loop = loop;
  sound.volume = clampVolume(volume);

  int id = kInvalidAudioId;
  // Done only once the path has resolved: a missing file leaves the current track playing. If the
  // backend then refuses the new track, the old one has ended all the same.
  if (music && !sound.fullPath.empty()) endPlayingMusic();
  if (!sound.fullPath.empty()) {
    const int candidate = nextId_++;
    if (startSound(candidate, sound)) {
      id = candidate;
      sounds_.emplace(id, std::move(sound));
    }
  }

  // Listeners hear of failed plays too, with kInvalidAudioId as the id. The path comes from the
  // argument because sound may have been moved into the table.
  const PlayedSound played{id, path, loop, clampVolume(volume), music};
  // A listener may add or remove listeners; it sees the set as it was when the play happened.
  const auto listeners = listeners_;
  for (const auto& [handle, listener] : listeners) listener(played);
  return id;
}

// One track at a time: the one playing ends as if it had reached its end.
void AudioEngine::endPlayingMusic() {
  for (auto& [id, sound] : sounds_) {
    if (!sound.music || sound.ended) continue;
    stopSound(id, sound);
    // This marks the entry and leaves the erasing to the posted task, so the map keeps its entries
    // during the loop.
    soundEnded(id);
  }
}

void AudioEngine::stop(int id) {
  auto it = sounds_.find(id);
  if (it == sounds_.end()) return;
  // The entry leaves the table before the backend is told, so an end reported for this id from
  // then on finds nothing. Stopping a sound that has ended but whose finish is still queued
  // cancels its callback as well.
  Sound sound = std::move(it->second);
  sounds_.erase(it);
  stopSound(id, sound);
}

void AudioEngine::stopAll() {
  sounds_.clear();
  stopAllSounds();
}

void AudioEngine::pauseAll() {
  for (auto& [id, sound] : sounds_) sound.paused = !sound.ended;
  pauseAllSounds();
}

void AudioEngine::resumeAll() {
  for (auto& [id, sound] : sounds_) sound.paused = false;
  resumeAllSounds();
}

void AudioEngine::setVolume(int id, float volume) {
  auto it = sounds_.find(id);
  if (it == sounds_.end() || it->second.ended) return;
  it->second.volume = clampVolume(volume);
  applyVolume(id, it->second);
}

float AudioEngine::getVolume(int id) const {
  const Sound* sound = findSound(id);
  return sound ? sound->volume : 0.0f;
}

// An ended sound reads as Error even before its finish is delivered, while getVolume and isLoop
// still answer from its entry until then.
AudioState AudioEngine::getState(int id) const {
  const Sound* sound = findSound(id);
  if (!sound || sound->ended) return AudioState::Error;
  return sound->paused ? AudioState::Paused : AudioState::Playing;
}

bool AudioEngine::isLoop(int id) const {
  const Sound* sound = findSound(id);
  return sound && sound->loop;
}

void AudioEngine::setFinishCallback(int id, FinishCallback callback) {
  auto it = sounds_.find(id);
  if (it != sounds_.end()) it->second.onFinish = std::move(callback);
}

int AudioEngine::addPlayListener(PlayListener listener) {
  const int handle = nextListener_++;
  listeners_.emplace(handle, std::move(listener));
  return handle;
}

void AudioEngine::removePlayListener(int handle) { listeners_.erase(handle); }

std::vector<int> AudioEngine::activeIds() const {
  std::vector<int> ids;
  ids.reserve(sounds_.size());
  for (const auto& [id, sound] : sounds_) {
    if (!sound.ended) ids.push_back(id);
  }
  return ids;
}

void AudioEngine::soundEnded(int id) {
  auto it = sounds_.find(id);
  // A second report of the same end stops here, so one sound posts one finish task.
  if (it == sounds_.end() || it->second.ended) return;
  it->second.ended = true;
  it->second.paused = false;
  // The task holds a weak pointer, which expires with the engine, so a task run after that does
  // nothing.
  std::weak_ptr<AudioEngine*> self = self_;
  mainThreadQueue().post([self, id] {
    if (auto engine = self.lock()) (*engine)->deliverFinish(id);
  });
}

void AudioEngine::deliverFinish(int id) {
  auto it = sounds_.find(id);
  if (it == sounds_.end()) return;  // stopped in the meantime
  // Callback and path are taken out first, since the callback may call stop(id) and destroy the
  // entry; the erase below goes by id for the same reason.
  FinishCallback callback = std::move(it->second.onFinish);
  const std::string path = it->second.path;
  if (callback) callback(id, path);
  sounds_.erase(id);  // the callback may have stopped it already
}

const AudioEngine::Sound* AudioEngine::findSound(int id) const {
  auto it = sounds_.find(id);
  return it == sounds_.end() ? nullptr : &it->second;
}

bool RecordingAudioEngine::startSound(int id, Sound& sound) {
  plays_.push_back(PlayedSound{id, sound.path, sound.loop, sound.volume, sound.music});
  return true;
}

// Ends a recorded sound by hand. The finish callback has not run yet when this returns true: it
// waits for the queued task.
bool RecordingAudioEngine::finish(int id) {
  const Sound* sound = findSound(id);
  if (!sound || sound->ended) return false;
  soundEnded(id);
  return true;
}

AudioEngine& audioEngine() { return *sharedAudioEngine(); }

std::shared_ptr<AudioEngine> sharedAudioEngine() {
  auto& engine = installedEngine();
  if (!engine) engine = createMixerAudioEngine();
  return engine;
}

// Installing null makes the next sharedAudioEngine call create a mixer engine.
void setAudioEngine(std::shared_ptr<AudioEngine> engine) { installedEngine() = std::move(engine); }

// Sharing ownership keeps the engine alive until the destructor has removed the listener, even if
// another engine is installed meanwhile.
PlayLog::PlayLog(std::shared_ptr<AudioEngine> engine) : engine_(std::move(engine)) {
  handle_ = engine_->addPlayListener([this](const PlayedSound& played) { entries_.push_back(played); });
}

PlayLog::~PlayLog() { engine_->removePlayListener(handle_); }

}  // namespace engine
