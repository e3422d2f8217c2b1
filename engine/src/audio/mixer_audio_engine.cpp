// The SDL2_mixer backend. Every effect is a decoded chunk on a mixer channel of its own; music is
// the mixer's one music stream (Mix_LoadMUS reads the file as it plays, so a track of a minute
// costs the decoder's buffers instead of ten megabytes of samples), freed when it stops or ends.
//
// The mixer reports a finished channel or music on its audio thread; the only thing done there is
// posting one "sweep" task to the main thread, which then asks the mixer which of our channels and
// whether the music have gone quiet. The tables are therefore touched by the main thread alone.
#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/realtime_work.h"
#include "engine/task_queue.h"

namespace engine {

namespace {

constexpr int kFrequency = 44100;
constexpr int kChannels = 2;
constexpr int kChunkFrames = 1024;
constexpr int kInitialMixChannels = 32;
constexpr int kNoSound = -1;

// Shared with the mixer's audio thread: whether a sweep is already queued, and where to queue it.
struct SweepLink {
  std::atomic<bool> posted{false};
  TaskQueue* queue = nullptr;
  std::function<void()> sweep;  // main thread only; empty once the engine is gone
};

std::mutex gLinkMutex;
std::shared_ptr<SweepLink> gLink;  // the open engine's link; SDL_mixer allows one open device

void onChannelFinished(int /*channel*/) {
  std::shared_ptr<SweepLink> link;
  {
    std::lock_guard lock(gLinkMutex);
    link = gLink;
  }
  if (!link || link->posted.exchange(true)) return;
  link->queue->post([link] {
    link->posted = false;
    if (link->sweep) link->sweep();
  });
}

void onMusicFinished() { onChannelFinished(-1); }

// A sound being started, as real-time work: from the play request until the mixer first mixes the
// sound's channel on its audio thread, or the channel stops or is paused before that.
struct StartWork {
  StartWork() { RealTimeWork::begin(); }
  ~StartWork() { end(); }
  StartWork(const StartWork&) = delete;
  StartWork& operator=(const StartWork&) = delete;
  void end() {
    if (!ended.exchange(true)) RealTimeWork::end();
  }
  std::atomic<bool> ended{false};
};

// Channel effect callbacks; the effect's argument is a heap copy of the shared StartWork, freed
// when the mixer removes the effect (channel finished, halted or effects unregistered).
void onChannelMixed(int /*channel*/, void* /*stream*/, int /*length*/, void* arg) {
  (*static_cast<std::shared_ptr<StartWork>*>(arg))->end();
}

void onEffectRemoved(int /*channel*/, void* arg) {
  auto* work = static_cast<std::shared_ptr<StartWork>*>(arg);
  (*work)->end();
  delete work;
}

class MixerAudioEngine final : public AudioEngine {
 public:
  explicit MixerAudioEngine(TaskQueue* queue) : AudioEngine(queue) { open(); }
  ~MixerAudioEngine() override { close(); }

 protected:
  bool startSound(int id, Sound& sound) override {
    if (!open_) return false;
    if (sound.music) return startMusic(id, sound);
    Mix_Chunk* chunk = loadChunk(sound.fullPath);
    if (!chunk) return false;
    const int channel = freeChannel();
    Mix_Volume(channel, toMixVolume(sound.volume));
    watchStart(channel);
    if (Mix_PlayChannel(channel, chunk, sound.loop ? -1 : 0) != channel) {
      engine::log(engine::LogLevel::Warning, "audio", "cannot play %s: %s", sound.path.c_str(),
                  Mix_GetError());
      Mix_UnregisterAllEffects(channel);
      return false;
    }
    channelSound_[channel] = id;
    soundChannel_[id] = channel;
    return true;
  }

  void stopSound(int id, Sound& sound) override {
    if (sound.music) {
      if (id == musicId_) freeMusic();
      return;
    }
    auto it = soundChannel_.find(id);
    if (it == soundChannel_.end()) return;
    const int channel = it->second;
    soundChannel_.erase(it);
    channelSound_[channel] = kNoSound;
    Mix_HaltChannel(channel);
  }

  void stopAllSounds() override {
    soundChannel_.clear();
    for (int& id : channelSound_) id = kNoSound;
    if (open_) Mix_HaltChannel(-1);
    freeMusic();
  }

  void pauseAllSounds() override {
    if (!open_) return;
    Mix_Pause(-1);
    Mix_PauseMusic();
    // A paused sound is not mixed, so its start is not waited for.
    for (auto& weak : starting_) {
      if (auto work = weak.lock()) work->end();
    }
    starting_.clear();
  }

  void resumeAllSounds() override {
    if (!open_) return;
    Mix_Resume(-1);
    Mix_ResumeMusic();
  }

  void applyVolume(int id, Sound& sound) override {
    if (sound.music) {
      if (id == musicId_) Mix_VolumeMusic(toMixVolume(sound.volume));
      return;
    }
    auto it = soundChannel_.find(id);
    if (it != soundChannel_.end()) Mix_Volume(it->second, toMixVolume(sound.volume));
  }

  // The decoded effects that no channel plays now.
  void releaseUnusedSounds() override {
    for (auto it = chunks_.begin(); it != chunks_.end();) {
      if (isPlayed(it->second)) {
        ++it;
        continue;
      }
      Mix_FreeChunk(it->second);
      it = chunks_.erase(it);
    }
  }

 private:
  bool isPlayed(Mix_Chunk* chunk) const {
    for (int channel = 0; channel < static_cast<int>(channelSound_.size()); ++channel)
      if (channelSound_[channel] != kNoSound && Mix_GetChunk(channel) == chunk) return true;
    return false;
  }

  bool startMusic(int id, Sound& sound) {
    freeMusic();
    Mix_Music* music = Mix_LoadMUS(sound.fullPath.c_str());
    if (!music) {
      engine::log(engine::LogLevel::Warning, "audio", "cannot open %s: %s", sound.fullPath.c_str(), Mix_GetError());
      return false;
    }
    Mix_VolumeMusic(toMixVolume(sound.volume));
    // A count of 1 plays the track once; -1 loops it until stopped.
    if (Mix_PlayMusic(music, sound.loop ? -1 : 1) != 0) {
      engine::log(engine::LogLevel::Warning, "audio", "cannot play %s: %s", sound.path.c_str(), Mix_GetError());
      Mix_FreeMusic(music);
      return false;
    }
    music_ = music;
    musicId_ = id;
    return true;
  }

  // Halts the stream (the mixer then reports it finished, which the sweep ignores) and frees it.
  void freeMusic() {
    if (!music_) return;
    musicId_ = kNoSound;
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
  }

  // Counts the channel's next start as real-time work until the mixer first mixes it. The effect is
  // registered before the play, so a sound shorter than one mixing round still ends the work.
  void watchStart(int channel) {
    Mix_UnregisterAllEffects(channel);
    auto work = std::make_shared<StartWork>();
    auto* arg = new std::shared_ptr<StartWork>(work);
    if (Mix_RegisterEffect(channel, onChannelMixed, onEffectRemoved, arg) == 0) {
      delete arg;
      return;
    }
    std::erase_if(starting_, [](const std::weak_ptr<StartWork>& w) { return w.expired(); });
    starting_.push_back(work);
  }

  static int toMixVolume(float volume) { return static_cast<int>(volume * MIX_MAX_VOLUME + 0.5f); }

  void open() {
    {
      std::lock_guard lock(gLinkMutex);
      if (gLink) {
        engine::log(engine::LogLevel::Warning, "audio",
                    "a mixer engine is already open; this one stays silent");
        return;
      }
    }
    if (!openDevice()) return;
    Mix_Init(MIX_INIT_MP3);
    Mix_AllocateChannels(kInitialMixChannels);
    channelSound_.assign(kInitialMixChannels, kNoSound);

    auto link = std::make_shared<SweepLink>();
    link->queue = &mainThreadQueue();
    link->sweep = [this] { sweep(); };
    {
      std::lock_guard lock(gLinkMutex);
      gLink = link;
    }
    link_ = link;
    Mix_ChannelFinished(onChannelFinished);
    Mix_HookMusicFinished(onMusicFinished);
    open_ = true;
  }

  // The default device first; without one, SDL's dummy driver, which consumes sound in real
  // time so that sounds still end and report it.
  static bool openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, kChannels, kChunkFrames) == 0) return true;
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    const std::string reason = SDL_GetError();
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, kChannels, kChunkFrames) == 0) {
        engine::log(engine::LogLevel::Warning, "audio", "no sound device (%s); using the dummy driver",
                    reason.c_str());
        return true;
      }
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    engine::log(engine::LogLevel::Error, "audio", "cannot open any audio driver (%s); sounds are silent",
                SDL_GetError());
    return false;
  }

  void close() {
    if (!open_) return;
    Mix_ChannelFinished(nullptr);
    Mix_HookMusicFinished(nullptr);
    freeMusic();
    Mix_HaltChannel(-1);
    for (int channel = 0; channel < static_cast<int>(channelSound_.size()); ++channel) Mix_UnregisterAllEffects(channel);
    Mix_CloseAudio();
    {
      std::lock_guard lock(gLinkMutex);
      gLink.reset();
    }
    link_->sweep = nullptr;  // a sweep still queued finds nothing to do
    for (auto& [path, chunk] : chunks_) Mix_FreeChunk(chunk);
    chunks_.clear();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
  }

  Mix_Chunk* loadChunk(const std::string& fullPath) {
    auto it = chunks_.find(fullPath);
    if (it != chunks_.end()) return it->second;
    // The reader is closed here rather than by the mixer, which forgets to on some failed decodes.
    SDL_RWops* reader = SDL_RWFromFile(fullPath.c_str(), "rb");
    Mix_Chunk* chunk = reader ? Mix_LoadWAV_RW(reader, 0) : nullptr;
    if (reader) SDL_RWclose(reader);
    if (!chunk) {
      engine::log(engine::LogLevel::Warning, "audio", "cannot decode %s: %s", fullPath.c_str(),
                  Mix_GetError());
      return nullptr;
    }
    chunks_.emplace(fullPath, chunk);
    return chunk;
  }

  // A channel that holds none of our sounds and is silent. A channel whose sound has ended but
  // has not been swept yet is finished here first. Grows the mixer when every channel is busy.
  int freeChannel() {
    for (int channel = 0; channel < static_cast<int>(channelSound_.size()); ++channel) {
      if (Mix_Playing(channel)) continue;
      if (channelSound_[channel] != kNoSound) endChannel(channel);
      return channel;
    }
    const int first = static_cast<int>(channelSound_.size());
    Mix_AllocateChannels(first * 2);
    channelSound_.resize(static_cast<std::size_t>(first) * 2, kNoSound);
    return first;
  }

  void endChannel(int channel) {
    const int id = channelSound_[channel];
    channelSound_[channel] = kNoSound;
    soundChannel_.erase(id);
    soundEnded(id);
  }

  void sweep() {
    for (int channel = 0; channel < static_cast<int>(channelSound_.size()); ++channel) {
      if (channelSound_[channel] != kNoSound && !Mix_Playing(channel)) endChannel(channel);
    }
    if (music_ && !Mix_PlayingMusic()) {
      const int id = musicId_;
      freeMusic();
      soundEnded(id);
    }
  }

  bool open_ = false;
  std::shared_ptr<SweepLink> link_;
  std::vector<std::weak_ptr<StartWork>> starting_;  // starts not yet mixed (main thread)
  std::map<std::string, Mix_Chunk*> chunks_;
  Mix_Music* music_ = nullptr;  // the track streaming now
  int musicId_ = kNoSound;
  std::vector<int> channelSound_;   // mixer channel -> sound id
  std::map<int, int> soundChannel_;  // sound id -> mixer channel
};

}  // namespace

std::shared_ptr<AudioEngine> createMixerAudioEngine(TaskQueue* mainThreadQueue) {
  return std::make_shared<MixerAudioEngine>(mainThreadQueue);
}

}  // namespace engine
