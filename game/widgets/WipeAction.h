// The seven-picture wipe that covers a change between play screens, as one action for the screen
// to run: seven delays of `frameDelay`; after each of the first six `sprite` shows its next
// picture, after the seventh `done` runs. Opening shows wipe06 … wipe01 (the screen comes out from
// under it), closing wipe02 … wipe07 (the screen goes under it). Pictures come from the layout
// directory's "common" folder.
//
// Main thread only. The action keeps the sprite alive until it has run; a null sprite only waits.
#pragma once

#include <functional>

#include "engine/action.h"
#include "engine/ref.h"
#include "engine/sprite.h"

enum class WipeDirection { Opening, Closing };

engine::FiniteTimeAction* createWipeAction(WipeDirection direction, engine::RefPtr<engine::Sprite> sprite,
                                           float frameDelay, std::function<void()> done);
