// The catalogue of the game's sounds: a name per file ("bgm/title" is sounds/bgm/title.mp3) and the
// function that synthesises it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "synth.h"

namespace soundgen {

struct SoundDefinition {
  std::string name;  // folder below sounds/ and file name without ".mp3"
  std::function<Buffer()> render;
};

const std::vector<SoundDefinition>& catalogue();

Buffer titleMusic();
Buffer mainMusic();
Buffer labMusic();
Buffer houseMusic();

// Effects 1 … 10 and the camera shutter.
Buffer effect(int number);
Buffer cameraShutter();

// The fever fanfare and the voice clips.
Buffer fanfare();
Buffer voiceClip(const std::string& name);

}  // namespace soundgen
