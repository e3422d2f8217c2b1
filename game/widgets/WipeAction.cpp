/*
 * Lays the wipe out as one flat list of alternating delays and callbacks for a single sequence,
 * with each picture's path worked out when the action is created, not when it is shown.
 */
#include "widgets/WipeAction.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "resources/ResourcesManager.h"

namespace {

std::string wipePicture(int number) {
  char path[256];
  std::snprintf(path, sizeof path, "%s/common/wipe%02d.png",
                ResourcesManager::sharedManager()->getCsbFilePath().c_str(), number);
  return path;
}

}  // namespace

engine::FiniteTimeAction* createWipeAction(WipeDirection direction, engine::RefPtr<engine::Sprite> sprite,
                                           float frameDelay, std::function<void()> done) {
  const bool opening = direction == WipeDirection::Opening;
  std::vector<engine::FiniteTimeAction*> steps;
  for (int k = 0; k < 6; ++k) {
    // Opening counts down (k = 0 gives wipe06, k = 5 gives wipe01); closing counts up (k = 0 gives
    // wipe02, k = 5 gives wipe07).
    const std::string picture = wipePicture(opening ? 6 - k : 2 + k);
    steps.push_back(engine::DelayTime::create(frameDelay));
    steps.push_back(engine::CallFunc::create([sprite, picture] {
      if (sprite) sprite->setTexture(picture);
    }));
  }
  steps.push_back(engine::DelayTime::create(frameDelay));
  steps.push_back(engine::CallFunc::create(std::move(done)));
  return engine::Sequence::create(steps);
}
