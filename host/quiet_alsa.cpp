#include "quiet_alsa.h"

#include <dlfcn.h>

namespace host {

namespace {

// ALSA's snd_lib_error_handler_t.
extern "C" void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));

}  // namespace

void silenceAlsaErrors() {
  // Never closed: were the library unloaded, SDL's later load would start with the loud handler.
  void* alsa = ::dlopen("libasound.so.2", RTLD_NOW);
  if (!alsa) return;
  if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(&dropAlsaError);
}

}  // namespace host
