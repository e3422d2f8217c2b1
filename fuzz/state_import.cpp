// The save tool's import: a JSON state into the game state.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/GameData.h"
#include "data/GameDataJson.h"
#include "engine/files.h"
#include "engine/ref.h"

// The shipped content tables name the unit kinds and furniture pieces a state may hold.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Files::instance().setSearchPaths({VELMORA_FUZZ_SOURCE_CONTENT});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string json(reinterpret_cast<const char*>(data), size);
  engine::RefPtr<GameData> state(new GameData());
  state->release();
  std::string error;
  if (velmora::save::gameDataFromJson(json, *state, error)) {
    // An accepted state writes out and reads back the same.
    engine::RefPtr<GameData> again(new GameData());
    again->release();
    std::string text = velmora::save::gameDataToJson(*state, false);
    if (!velmora::save::gameDataFromJson(text, *again, error) ||
        velmora::save::gameDataToJson(*again, false) != text) {
      __builtin_trap();
    }
  } else if (error.empty()) {
    __builtin_trap();
  }
  engine::AutoreleasePool::current().drain();
  return 0;
}
