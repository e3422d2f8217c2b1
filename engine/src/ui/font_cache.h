// Opened TrueType fonts, shared by every label: one TTF_Font per (file, size, outline).
#pragma once

#include <SDL_ttf.h>

#include <string>

namespace engine::detail {

// The font at `fullPath` in `pointSize` with `outline` pixels of outline; nullptr (logged once per
// key) when it cannot be opened. The cache owns the font.
TTF_Font* openFont(const std::string& fullPath, int pointSize, int outline);

}  // namespace engine::detail
