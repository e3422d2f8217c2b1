// soundgen: synthesises the game's sounds as 16-bit WAV files.
//   soundgen --list              prints the name of every sound, one a line
//   soundgen NAME OUT.wav        writes one sound ("bgm/title", "se/01", "jingle/cat2", ...)
//   soundgen --all DIR           writes every sound to DIR/NAME.wav (folders must exist)
// The output depends on nothing but this program, so a build always gives the same sounds.
#include <cstdio>
#include <cstring>
#include <string>

#include "sounds.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: soundgen --list | soundgen NAME OUT.wav | soundgen --all DIR\n");
  return 2;
}

bool writeOne(const soundgen::SoundDefinition& sound, const std::string& path) {
  if (soundgen::writeWav(sound.render(), path)) return true;
  std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const auto& sound : soundgen::catalogue()) std::printf("%s\n", sound.name.c_str());
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--all") == 0) {
    bool ok = true;
    for (const auto& sound : soundgen::catalogue()) ok = writeOne(sound, std::string(argv[2]) + "/" + sound.name + ".wav") && ok;
    return ok ? 0 : 1;
  }
  if (argc != 3) return usage();
  for (const auto& sound : soundgen::catalogue()) {
    if (sound.name == argv[1]) return writeOne(sound, argv[2]) ? 0 : 1;
  }
  std::fprintf(stderr, "soundgen: no sound named %s\n", argv[1]);
  return 1;
}
