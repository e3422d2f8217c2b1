// The one sound facade of the game: one music track at a time, short effects and jingles, named by
// the small numbers of BgmType, SeType and JingleType, which it turns into content paths. Keeps the
// music and effect volumes in the preferences ("bgm_volume", "se_volume"). Playback is the engine's
// audio engine (engine::audioEngine()); finish reports arrive on the main thread. Main thread only.
#pragma once

#include <engine/ref.h>

#include <string>
#include <vector>

class AudioManager : public engine::Ref {
 public:
  enum BgmType : int {
    BGM_TITLE = 0,
    BGM_MAIN = 1,
    BGM_LAB = 2,
    BGM_HOUSE = 3,
    BGM_NONE = 4,
  };

  // Effect numbers as the screens name them; 5 shares the file of 3.
  enum SeType : int {
    SE_01 = 1,
    SE_02,
    SE_03,
    SE_04,
    SE_05,
    SE_06,
    SE_07,
    SE_08,
    SE_09,
    SE_10,
    SE_CAMERA = 11,
  };

  enum JingleType : int {
    JINGLE_FEVER = 0,
    JINGLE_AA,
    JINGLE_AAAA,
    JINGLE_D_IIHI,
    JINGLE_D_OFU,
    JINGLE_GYAAAA_D,
    JINGLE_GYAAAA_E,
    JINGLE_HAU,
    JINGLE_UU,
    JINGLE_CAT2,
    JINGLE_CAT3,
    JINGLE_CAT6,
    JINGLE_CAT7,
  };

  // The process-wide facade; the first call constructs it and runs init(). Never destroyed.
  static AudioManager* getInstance();

  // Tests build their own facade (and call init) to start from a fresh state.
  AudioManager() = default;
  ~AudioManager() override = default;

  virtual float getBgmVolume() const { return bgmVolume; }
  virtual void setBgmVolume(float v);
  virtual float getSeVolume() const { return seVolume; }
  virtual void setSeVolume(float v);

  bool init();
  void save();

  void playBgm(BgmType type, bool loop);
  void playSe(SeType type);
  void playJingle(JingleType type);
  void stopBgm();
  void pauseBackgroundMusic();
  void resumeBackgroundMusic();
  bool isBgmPlaying();

  static std::string getBgmPath(int type);
  static std::string getSePath(int type);
  static std::string getJinglePath(int type);

  // Called (on the main thread) when the sound `id` has finished.
  void finishCallBack(int id, std::string path);

  int getBgmId() const { return bgmId; }
  int getBgmType() const { return bgmType; }
  bool getBgmPlaying() const { return bgmPlaying; }
  const std::vector<int>& getSeIds() const { return seIds; }
  const std::vector<int>& getJingleIds() const { return jingleIds; }

 private:
  void registerFinish(int id);

  float bgmVolume = 1.0f;
  float seVolume = 1.0f;
  std::vector<int> seIds;
  std::vector<int> jingleIds;
  int bgmId = -1;
  int bgmType = BGM_NONE;
  bool bgmPlaying = false;
};
