// The save cipher over arbitrary page bytes: page 1 in either layout, other pages, and a whole
// file of them opened and loaded as the game does at start.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/GameData.h"
#include "data/SaveCipher.h"
#include "data/SaveDatabase.h"
#include "engine/ref.h"

namespace {

const std::string& tempFile() {
  // Runs once per process. mkdtemp fills in the X's in place, so parallel processes get separate
  // directories and do not overwrite each other's file; if it fails, the current directory is
  // used.
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
    const char* dir = mkdtemp(pattern.data());
    return std::string(dir ? dir : ".") + "/hdb";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::save;
  static PageCipher cipher(deriveKey("0123456789abcdefghijKLMNOPQRSTuv"));
  if (size >= 32) {
    cipher.pageSizeOf(data);
    // Rounds down to whole 16-byte blocks: 47 bytes give 32.
    std::size_t pageBytes = size / 16 * 16;
    std::vector<std::uint8_t> out(pageBytes);
    cipher.decryptPage(1, data, out.data(), pageBytes);
    cipher.decryptPage(2, data, out.data(), pageBytes);
  }
  {
    // The enclosing block closes the stream, so the bytes are written out before inspectFile opens
    // the file.
    std::ofstream file(tempFile(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  Location where{tempFile(), "0123456789abcdefghijKLMNOPQRSTuv", false};
  if (inspectFile(where) == FileState::Valid) {
    engine::RefPtr<GameData> state(new GameData());
    // Gives up the reference held since new, leaving the RefPtr as the owner.
    state->release();
    state->useSaveFile({where.path, where.passphrase, false});
    state->init();
    state->load_db();
  }
  // No frame loop runs here, so objects left in the pool would pile up from input to input.
  engine::AutoreleasePool::current().drain();
  return 0;
}
