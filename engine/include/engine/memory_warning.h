// Memory warnings: the platform saying memory runs low (a phone's onTrimMemory, the desktop host's
// "memory-warning" script command and SIGUSR2). receiveMemoryWarning releases at once every cached
// picture that no node shows (TextureCache::releaseUnused without grace; a renderer drops their
// uploads at the end of its next frame) and tells the listeners, so the audio engine frees the
// decoded sounds that are not playing. Whatever is released is loaded again when next shown or
// played. Main thread only, between frames.
#pragma once

#include <functional>

namespace engine {

void receiveMemoryWarning();
// Listeners run in the order added, after the pictures are released. Returns a handle.
int addMemoryWarningListener(std::function<void()> listener);
void removeMemoryWarningListener(int handle);

}  // namespace engine
