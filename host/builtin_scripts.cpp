/*
 * Holds the two scripts as raw string literals and hands out pointers to them. The text has static
 * storage, so callers must not free it and may keep the pointer. Everything between the literal's
 * delimiters is script: remarks there start with #, and C++ comment signs put inside would become
 * script lines. Both scripts start with a wait and end with a state dump and quit. They reach many
 * nodes by name, so renaming a node in a layout or in DemoScene means changing the script as well.
 */
#include "builtin_scripts.h"

namespace host {

// Each step builds on the state the one before left, so steps cannot be moved or dropped alone. A
// block of five ?touch lines gives a guide at most five taps and waits 4 × 0.2 + 0.5 = 1.3 s in
// all. Planting is a single touch: the press on the seed, the moves across Sprite_Mad_21 to
// Sprite_Mad_25 and the release on the last belong together. In the harvest each cat gets 1.5 + 1
// = 2.5 s whether or not a discovery opens, because its close is a ?touch line.
const char* gameTourScript() {
  // The first # follows the opening delimiter directly, so the script has no blank first line. The
  // literal ends at the first closing parenthesis followed by a double quote, so no script line
  // may contain that pair. Picture numbers run from 01 to 26 in playing order; a picture added in
  // between means renumbering the later ones.
  return R"(# The built-in tour of the game: the logo, the title, its server chain, then a new game played
# through the whole tutorial, one screenshot a screen: the guide and the first cat, its discovery,
# the seed machine broken open, planting and the forced growth, the harvest, the upgrade panel and
# the light, the house, and the field once the tutorial is complete.
# A picture is of the next drawn frame, so a wait follows each before the next touch. Each block of
# "?touch" lines turns the pages of the guide on screen; lines past its last page are skipped.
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
wait 0.5
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.5
screenshot tour-05-first-cat.png
wait 0.5
touch Sprite_Mad_21
wait 4
screenshot tour-06-discovery.png
wait 0.5
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.5
screenshot tour-07-discovery-back.png
wait 0.5
touch NewNode/Button_Back
wait 2
screenshot tour-08-guide-machine.png
wait 0.5
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.5
screenshot tour-09-move-button.png
wait 0.5
# The seed machine: its guide, 42 taps break it, the first seed's guide, back to the field.
touch FooterNode/Button_Move
wait 3
screenshot tour-10-machine-guide.png
wait 0.5
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.5
repeat 42 touch Sprite_Unit
wait 5
screenshot tour-11-machine-broken.png
wait 0.5
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.5
screenshot tour-12-machine-move.png
wait 0.5
touch FooterNode/Button_Move
wait 3
screenshot tour-13-guide-seeds.png
wait 0.5
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.5
# Planting the bottom row with a seed dragged out of the panel; the forced growth.
touch FooterNode/Button_Seed
wait 1
screenshot tour-14-seed-panel.png
wait 0.5
press SeedNode/Sprite_Seed
move 320 250
move Sprite_Mad_21
move Sprite_Mad_22
move Sprite_Mad_23
move Sprite_Mad_24
move Sprite_Mad_25
release Sprite_Mad_25
wait 1
screenshot tour-15-planted.png
wait 0.5
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.5
screenshot tour-16-grown.png
wait 0.5
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.5
touch SeedWinNode/Sprite_Win/Button_Close
wait 1.5
screenshot tour-17-trace-hint.png
wait 0.5
# The harvest of all five; a discovery on the way is closed.
touch Sprite_Mad_21
wait 1.5
?touch NewNode/Button_Back
wait 1
touch Sprite_Mad_22
wait 1.5
?touch NewNode/Button_Back
wait 1
touch Sprite_Mad_23
wait 1.5
?touch NewNode/Button_Back
wait 1
touch Sprite_Mad_24
wait 1.5
?touch NewNode/Button_Back
wait 1
touch Sprite_Mad_25
wait 1.5
?touch NewNode/Button_Back
wait 1
wait 2
screenshot tour-18-guide-coins.png
wait 0.5
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.5
# The upgrade panel: its guide, the light bought, closed.
touch FooterNode/Button_Powerup
wait 1.5
screenshot tour-19-upgrade-guide.png
wait 0.5
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.5
touch PowerupNode/Sprite_Win/Sprite_Shine_Win/Button_Shine
wait 1
screenshot tour-20-light-bought.png
wait 0.5
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.5
touch PowerupNode/Sprite_Win/Button_Close
wait 1.5
screenshot tour-21-guide-house.png
wait 0.5
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.5
screenshot tour-22-house-button.png
wait 0.5
# The house, its guide and pointer, back to the field, the last guide and the registration.
touch Button_House
wait 2
screenshot tour-23-house-guide.png
wait 0.5
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.5
screenshot tour-24-house-pointer.png
wait 0.5
touch Button_Field
wait 2
screenshot tour-25-last-guide.png
wait 0.5
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.2
?touch NaviNode/Sprite_Navi
wait 0.5
wait 2
screenshot tour-26-complete.png
wait 0.5
dump tour-state.json
quit
)";
}

// Works through the nodes of DemoScene. The two taps on Button_Demo raise a count kept in a
// preference, so the total shown can include earlier runs. Return comes after the typing because
// it is what stores the field's text. The tilt is held for a second and then set back to 0 0 -1
// before the drag, and the last picture is taken a second after the return from the background.
// The dump comes last, so it shows what all the steps left behind.
const char* demoScript() {
  return R"(# The engine demo application's script: taps, typing into the text field, a message box, a
# reward video, tilt and a trip to the background.
wait 1
screenshot demo-01-start.png
touch Layer_Demo/Button_Demo
wait 0.5
touch Layer_Demo/Button_Demo
wait 0.5
screenshot demo-02-taps.png
touch Layer_Demo/TextField_Demo
type Hello
compose かな
wait 0.2
screenshot demo-02-typing.png
compose
key return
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
