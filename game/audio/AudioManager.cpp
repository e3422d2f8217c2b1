/*
 * Turns the game's small sound numbers into content paths, starts the sounds on the engine and
 * keeps the ids it hands back. Started sounds get a finish callback that leads to finishCallBack,
 * which takes the id out of its list or clears the music state. The two volumes are read by init,
 * used as start volumes and written back by both setters.
 */
#include "audio/AudioManager.h"

#include <engine/audio.h>
#include <engine/preferences.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kBgmVolumeKey = "bgm_volume";
constexpr const char* kSeVolumeKey = "se_volume";

void eraseId(std::vector<int>& ids, int id) { ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end()); }

}  // namespace

AudioManager* AudioManager::getInstance() {
  static AudioManager* instance = nullptr;
  if (instance == nullptr) {
    instance = new AudioManager();
    // Runs before the first caller gets the pointer, so that no sound starts at the default volume
    // when another one is stored.
    instance->init();
  }
  return instance;
}

bool AudioManager::init() {
  engine::Preferences& preferences = engine::Preferences::instance();
  bgmVolume = preferences.getFloatForKey(kBgmVolumeKey, 1.0f);
  seVolume = preferences.getFloatForKey(kSeVolumeKey, 1.0f);
  return true;
}

void AudioManager::save() {
  engine::Preferences& preferences = engine::Preferences::instance();
  preferences.setFloatForKey(kBgmVolumeKey, bgmVolume);
  preferences.setFloatForKey(kSeVolumeKey, seVolume);
  preferences.flush();
}

void AudioManager::setBgmVolume(float v) {
  bgmVolume = v;
  // With no track playing only the field changes, and the next playBgm starts at it.
  if (isBgmPlaying()) engine::audioEngine().setVolume(bgmId, getBgmVolume());
  save();
}

void AudioManager::setSeVolume(float v) {
  seVolume = v;
  engine::AudioEngine& audio = engine::audioEngine();
  // Reaches the effects still sounding; jingles take the new volume from their next start.
  for (int id : seIds) audio.setVolume(id, getSeVolume());
  save();
}

void AudioManager::playBgm(BgmType type, bool loop) {
  engine::AudioEngine& audio = engine::audioEngine();
  if (bgmPlaying) {
    // Asking for the current track leaves it running from where it is, and `loop` is then ignored.
    if (type == bgmType) return;
    audio.stop(bgmId);
  }
  bgmId = audio.playMusic(getBgmPath(type), loop, bgmVolume);
  bgmType = type;
  bgmPlaying = true;
  registerFinish(bgmId);
}

// A sound that did not start (missing file) never reports an end, so its invalid id is not listed.
void AudioManager::playSe(SeType type) {
  const int id = engine::audioEngine().play(getSePath(type), false, seVolume);
  if (id == engine::kInvalidAudioId) return;
  seIds.push_back(id);
  registerFinish(id);
}

void AudioManager::playJingle(JingleType type) {
  const int id = engine::audioEngine().play(getJinglePath(type), false, seVolume);
  if (id == engine::kInvalidAudioId) return;
  jingleIds.push_back(id);
  registerFinish(id);
}

void AudioManager::stopBgm() {
  // Ends effects and jingles as well as the music.
  engine::audioEngine().stopAll();
  // Stopped sounds never report their end, so their ids would otherwise stay in the lists for good.
  seIds.clear();
  jingleIds.clear();
  bgmPlaying = false;
  bgmType = BGM_NONE;
  bgmId = engine::kInvalidAudioId;
}

void AudioManager::pauseBackgroundMusic() { engine::audioEngine().pauseAll(); }

void AudioManager::resumeBackgroundMusic() { engine::audioEngine().resumeAll(); }

bool AudioManager::isBgmPlaying() {
  // Asks the engine for the present state, while bgmPlaying only records that a track was started
  // and has neither ended nor been stopped.
  return bgmId != engine::kInvalidAudioId && engine::audioEngine().getState(bgmId) == engine::AudioState::Playing;
}

std::string AudioManager::getBgmPath(int type) {
  // BGM_TITLE has no case of its own: it shares this default with BGM_NONE and unknown numbers.
  const char* file = "title.mp3";
  switch (type) {
    case BGM_MAIN: file = "main.mp3"; break;
    case BGM_LAB: file = "lab.mp3"; break;
    case BGM_HOUSE: file = "house.mp3"; break;
    default: break;
  }
  return std::string("sounds/bgm/") + file;
}

std::string AudioManager::getSePath(int type) {
  if (type == SE_CAMERA) return "sounds/se/camera.mp3";
  // Replaced before the name is built, so SE_05 gives "sounds/se/03.mp3", as SE_03 does, and SE_10
  // gives "sounds/se/10.mp3".
  if (type == SE_05) type = SE_03;
  char file[32];
  std::snprintf(file, sizeof file, "%02d.mp3", type);
  return std::string("sounds/se/") + file;
}

std::string AudioManager::getJinglePath(int type) {
  // Indexed by JingleType, so the order must follow the enum: JINGLE_CAT2 is 9 and finds
  // "cat2.mp3". Numbers outside the table get the first file.
  static const char* const kFiles[] = {
      "j-27.mp3",     "aa.mp3",       "aaaa.mp3", "d_iihi.mp3", "d_ofu.mp3", "gyaaaa_d.mp3", "gyaaaa_e.mp3",
      "hau.mp3",      "uu.mp3",       "cat2.mp3", "cat3.mp3",   "cat6.mp3",  "cat7.mp3",
  };
  constexpr int kCount = static_cast<int>(sizeof kFiles / sizeof kFiles[0]);
  const char* file = (type >= 0 && type < kCount) ? kFiles[type] : kFiles[JINGLE_FEVER];
  return std::string("sounds/jingle/") + file;
}

void AudioManager::finishCallBack(int id, std::string path) {
  if (id == bgmId) {
    // A looping track goes on after such a report, so its id and type must stay.
    if (engine::audioEngine().isLoop(id)) return;
    bgmType = BGM_NONE;
    bgmPlaying = false;
    bgmId = engine::kInvalidAudioId;
    return;
  }
  // The id is in one list at most; erasing it from the other does nothing.
  eraseId(seIds, id);
  eraseId(jingleIds, id);
}

void AudioManager::registerFinish(int id) {
  // The engine keeps the callback until the sound ends or is stopped; it keeps this object alive
  // that long too.
  engine::RefPtr<AudioManager> self(this);
  engine::audioEngine().setFinishCallback(
      id, [self](int finished, const std::string& path) { self->finishCallBack(finished, path); });
}
