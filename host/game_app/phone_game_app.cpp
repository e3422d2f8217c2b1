// The phone's library runs the game's application as it is.
#include "hosted_game_app.h"

VELMORA_HOST_APPLICATION(HostedGameApplication);
