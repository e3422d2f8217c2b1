// Holds SDL's video and GL library for the whole test program: without it every surface would load
// and unload the GL driver, and LeakSanitizer would see the unloaded driver's memory as leaked. A
// program that draws on offscreen GL surfaces registers it once:
//   const auto* const kKeepGl = ::testing::AddGlobalTestEnvironment(new KeepGlDriverLoaded);
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

namespace velmora::testing {

class KeepGlDriverLoaded : public ::testing::Environment {
 public:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) SDL_GL_LoadLibrary(nullptr);
  }
};

}  // namespace velmora::testing
