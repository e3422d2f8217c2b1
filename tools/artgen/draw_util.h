// Small helpers shared by the picture generators.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "canvas.h"

namespace artgen {

inline const std::string kLayoutDir = "csb2";

// "csb2/" + the rest.
inline std::string csb(const std::string& rest) { return kLayoutDir + "/" + rest; }

// printf-style formatting for numbered picture names.
template <typename... Args>
std::string format(const char* fmt, Args... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, fmt, args...);
  return buffer;
}

inline std::unique_ptr<Canvas> canvas(int w, int h) { return std::make_unique<Canvas>(w, h); }

}  // namespace artgen
