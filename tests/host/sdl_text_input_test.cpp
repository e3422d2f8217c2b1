// The host's keyboard backend: where the input method's window goes, and the clipboard of a
// headless run.
#include "sdl_text_input.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(SdlTextInput, FieldRectangleBecomesWindowPixels) {
  struct Case {
    const char* label;
    engine::Size frame;
    engine::Rect design;
    SDL_Rect window;
  };
  const Case cases[] = {
      // Design origin bottom left, window origin top left: a field 763..827 up is 133..197 down.
      {"design size", {640, 960}, {100, 763, 440, 64}, {100, 133, 440, 64}},
      {"scaled up", {1080, 2340}, {100, 1222, 440, 64}, {169, 170, 743, 108}},
      {"at the bottom", {720, 1280}, {0, 0, 640, 50}, {0, 1224, 720, 56}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    engine::View view("test", c.frame);
    view.setDesignResolutionFixedWidth({640, 960});
    const SDL_Rect r = host::SdlTextInput::windowRect(view, c.design);
    EXPECT_EQ(r.x, c.window.x);
    EXPECT_EQ(r.y, c.window.y);
    EXPECT_EQ(r.w, c.window.w);
    EXPECT_EQ(r.h, c.window.h);
  }
}

TEST(SdlTextInput, HeadlessTheHostsCopyIsTheClipboard) {
  host::SdlTextInput input(nullptr, false);
  EXPECT_EQ(input.clipboard(), "");
  EXPECT_TRUE(input.setClipboardText("AB12CD34EF"));
  EXPECT_EQ(input.clipboard(), "AB12CD34EF");
  EXPECT_TRUE(input.setClipboardText("引き継ぎ"));
  EXPECT_EQ(input.clipboard(), "引き継ぎ");
}

}  // namespace
