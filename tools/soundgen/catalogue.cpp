/*
 * Pairs each sound's name with the function that produces it, in a list built on the first call
 * and shared by reference with every later one.
 */
#include <cstdio>

#include "sounds.h"

namespace soundgen {

const std::vector<SoundDefinition>& catalogue() {
  static const std::vector<SoundDefinition> sounds = [] {
    std::vector<SoundDefinition> list = {
        {"bgm/title", titleMusic},
        {"bgm/main", mainMusic},
        {"bgm/lab", labMusic},
        {"bgm/house", houseMusic},
    };
    for (int n = 1; n <= 10; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "se/%02d", n);
      // The number is captured by value because the stored function outlives the loop; 1 is named
      // "se/01" and 10 "se/10".
      list.push_back({name, [n] { return effect(n); }});
    }
    list.push_back({"se/camera", cameraShutter});
    list.push_back({"jingle/j-27", fanfare});
    for (const char* clip : {"aa", "aaaa", "d_iihi", "d_ofu", "gyaaaa_d", "gyaaaa_e", "hau", "uu", "cat2", "cat3",
                             "cat6", "cat7"}) {
      const std::string name = clip;
      list.push_back({"jingle/" + name, [name] { return voiceClip(name); }});
    }
    return list;
  }();
  return sounds;
}

}  // namespace soundgen
