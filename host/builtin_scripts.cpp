#include "builtin_scripts.h"

namespace host {

const char* gameTourScript() {
  return R"(# The built-in tour of the game: the logo, the title, its server chain and the field, where a new
# game's guide greets the player.
# The logo shows for a second before it fades through white to the title.
wait 0.5
screenshot tour-01-logo.png
wait 7
screenshot tour-02-title.png
touch 320 400
wait 5
screenshot tour-03-field.png
touch 320 480
wait 1
screenshot tour-04-guide.png
dump tour-state.json
quit
)";
}

const char* demoScript() {
  return R"(# The engine demo application's script: taps, a message box, a reward video, tilt and a trip to
# the background.
wait 1
screenshot demo-01-start.png
touch Layer_Demo/Button_Demo
wait 0.5
touch Layer_Demo/Button_Demo
wait 0.5
screenshot demo-02-taps.png
touch Layer_Demo/Button_Message
wait 0.5
screenshot demo-03-message.png
wait 3
touch Layer_Demo/Button_Reward
wait 1
screenshot demo-04-reward.png
wait 5
tilt 1 0 -1
wait 1
tilt 0 0 -1
drag 100 200 540 200 1
background
wait 10
foreground
wait 1
screenshot demo-05-end.png
dump demo-state.json
quit
)";
}

}  // namespace host
