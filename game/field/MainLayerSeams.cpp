// The registration at the end of the tutorial, over the server exchange of net/ServerProtocol.
// Its answer is handled by velmora::net::responseRegist, a free function: the answer may arrive
// after the player has left the field.
#include "field/MainLayer.h"
#include "net/ServerProtocol.h"

void MainLayer::requestRegist() { velmora::net::requestRegist(); }
