// The phone's entry: SDL's Java side (SDLActivity) loads the library, finds SDL_main with dlsym and
// calls it on its own thread; the game's loop runs there until the activity ends.
#include <SDL.h>
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "library_entry.h"
#include "locations.h"
#include "phone/phone_loop.h"

namespace {

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The writable folder: the app's own files folder on a phone; elsewhere SDL's folder for the
// user's data of an application (~/.local/share/velmora/ on Linux).
std::string writableFolder() {
#ifdef __ANDROID__
  const char* internal = SDL_AndroidGetInternalStoragePath();
  return internal ? withSlash(internal) : "";
#else
  char* pref = SDL_GetPrefPath("", "velmora");
  if (!pref) return "";
  std::string folder(pref);
  SDL_free(pref);
  return withSlash(folder);
#endif
}

// The library's own folder, wherever the runtime loaded it from.
void findCodeFolder() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&writableFolder), &self) && self.dli_fname)
    host::setCodeFolder(withSlash(std::filesystem::path(self.dli_fname).parent_path().string()));
}

}  // namespace

void velmora::library::onLoaded(const std::string& folder) { host::setCodeFolder(folder); }

extern "C" __attribute__((visibility("default"))) int SDL_main(int /*argc*/, char* /*argv*/[]) {
  findCodeFolder();
  host::phone::PhoneFolders folders;
  folders.writable = writableFolder();
  // The build's content next to the library's folder, as the desktop program finds it.
  folders.content = host::buildContentDirs();
  return host::phone::runPhoneLoop(folders);
}
