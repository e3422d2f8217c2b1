// The scripts the host plays without --script: the game's tour, and the engine demo's script.
#pragma once

namespace host {

// The engine demo application's script (--tour with --app demo).
const char* demoScript();
// The tour of the game: from the logo to the field (screenshots tour-*.png).
const char* gameTourScript();

}  // namespace host
