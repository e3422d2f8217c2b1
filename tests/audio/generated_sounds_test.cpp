// Every sound the game names exists in the content folder, decodes with SDL2_mixer and lasts a
// sensible time for its kind.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/AudioManager.h"

namespace {

struct Kind {
  const char* name;
  std::vector<std::string> paths;
  double shortest;  // seconds
  double longest;
};

std::vector<Kind> kinds() {
  Kind music{"music", {}, 50.0, 70.0};
  for (int type = 0; type <= 3; ++type) music.paths.push_back(AudioManager::getBgmPath(type));
  Kind effects{"effects", {}, 0.05, 2.0};
  for (int type = 1; type <= 11; ++type) effects.paths.push_back(AudioManager::getSePath(type));
  effects.paths.push_back("sounds/se/05.mp3");  // on disk although type 5 plays 03
  Kind jingles{"jingles", {}, 0.2, 4.0};
  for (int type = 0; type <= 12; ++type) jingles.paths.push_back(AudioManager::getJinglePath(type));
  return {music, effects, jingles};
}

class GeneratedSoundsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024), 0) << Mix_GetError();
    Mix_Init(MIX_INIT_MP3);
  }
  static void TearDownTestSuite() {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
  }

  static std::string file(const std::string& path) { return std::string(VELMORA_CONTENT_DIR) + "/" + path; }

  // Seconds of sound in a decoded chunk at the device's format.
  static double chunkSeconds(const Mix_Chunk* chunk) {
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    const int bytesPerFrame = SDL_AUDIO_BITSIZE(format) / 8 * channels;
    return static_cast<double>(chunk->alen) / bytesPerFrame / frequency;
  }
};

TEST_F(GeneratedSoundsTest, EveryFileExistsDecodesAndHasASensibleLength) {
  for (const Kind& kind : kinds()) {
    for (const std::string& path : kind.paths) {
      SCOPED_TRACE(path);
      ASSERT_TRUE(std::filesystem::is_regular_file(file(path)));
      Mix_Chunk* chunk = Mix_LoadWAV(file(path).c_str());
      ASSERT_NE(chunk, nullptr) << Mix_GetError();
      const double seconds = chunkSeconds(chunk);
      EXPECT_GE(seconds, kind.shortest) << kind.name;
      EXPECT_LE(seconds, kind.longest) << kind.name;

      // Not silence: some sample stands well above the noise floor.
      const auto* samples = reinterpret_cast<const Sint16*>(chunk->abuf);
      int loudest = 0;
      for (Uint32 i = 0; i < chunk->alen / 2; ++i) loudest = std::max(loudest, std::abs(static_cast<int>(samples[i])));
      EXPECT_GT(loudest, 8000) << kind.name;
      Mix_FreeChunk(chunk);
    }
  }
}

TEST_F(GeneratedSoundsTest, MusicStreamsWithADurationOfAboutAMinute) {
  for (int type = 0; type <= 3; ++type) {
    const std::string path = AudioManager::getBgmPath(type);
    SCOPED_TRACE(path);
    Mix_Music* music = Mix_LoadMUS(file(path).c_str());
    ASSERT_NE(music, nullptr) << Mix_GetError();
    EXPECT_EQ(Mix_GetMusicType(music), MUS_MP3);
    const double seconds = Mix_MusicDuration(music);
    EXPECT_GE(seconds, 50.0);
    EXPECT_LE(seconds, 70.0);
    Mix_FreeMusic(music);
  }
}

// A track that loops must not begin or end with silence (encoder padding left in would be heard as
// a gap at every turn of the loop), and its two ends must meet without a jump.
TEST_F(GeneratedSoundsTest, MusicLoopsWithoutAGapOrAJump) {
  for (int type = 0; type <= 3; ++type) {
    const std::string path = AudioManager::getBgmPath(type);
    SCOPED_TRACE(path);
    Mix_Chunk* chunk = Mix_LoadWAV(file(path).c_str());
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    ASSERT_EQ(format, AUDIO_S16SYS);
    const auto* samples = reinterpret_cast<const Sint16*>(chunk->abuf);
    const std::size_t count = chunk->alen / 2;
    const std::size_t window = static_cast<std::size_t>(frequency / 100) * static_cast<std::size_t>(channels);
    auto rms = [&](std::size_t from) {
      double sum = 0;
      for (std::size_t i = from; i < from + window; ++i) sum += static_cast<double>(samples[i]) * samples[i];
      return std::sqrt(sum / static_cast<double>(window)) / 32768.0;
    };
    EXPECT_GT(rms(0), 0.01) << "silence at the start";
    EXPECT_GT(rms(count - window), 0.01) << "silence at the end";

    // The step from the last frame to the first is an ordinary one: within the 99th percentile of
    // the steps between neighbouring frames.
    const std::size_t stride = static_cast<std::size_t>(channels);
    std::vector<double> steps;
    steps.reserve(count);
    for (std::size_t i = stride; i < count; ++i) steps.push_back(std::fabs(static_cast<double>(samples[i]) - samples[i - stride]));
    std::sort(steps.begin(), steps.end());
    const double ordinary = steps[steps.size() * 99 / 100];
    for (std::size_t c = 0; c < stride; ++c) {
      const double seam = std::fabs(static_cast<double>(samples[c]) - samples[count - stride + c]);
      EXPECT_LE(seam, ordinary) << "channel " << c;
    }
    Mix_FreeChunk(chunk);
  }
}

}  // namespace
