/*
 * On low memory, first releases idle pictures, then calls the registered listeners in the order
 * they were added.
 */
#include "engine/memory_warning.h"

#include <map>

#include "engine/director.h"
#include "engine/texture.h"

namespace engine {

namespace {

std::map<int, std::function<void()>>& listeners() {
  static std::map<int, std::function<void()>> all;
  return all;
}

}  // namespace

void receiveMemoryWarning() {
  // A grace of 0 means that a picture found idle goes in this very call.
  TextureCache::instance().releaseUnused(Director::instance().getTotalTime(), 0);
  // A copy: a listener may remove itself.
  const auto current = listeners();
  for (const auto& [handle, listener] : current) listener();
}

// Handles count up from 1 and are not reused after a removal.
int addMemoryWarningListener(std::function<void()> listener) {
  static int next = 0;
  listeners().emplace(++next, std::move(listener));
  return next;
}

void removeMemoryWarningListener(int handle) { listeners().erase(handle); }

}  // namespace engine
