// The two native entry points through which the Java side reports how a reward video ended:
// feaver (watched to the end) and feavercancel (closed without reward).
//
// They are exported under the JNI names of the main activity class's native methods feaver() and
// feavercancel(), and each only forwards to the handler installed here. GameApplication installs
// its static feaver and feavercancel at startup; until a handler is installed, the entry point
// does nothing.
#pragma once

namespace velmora::app {

using RewardHandler = void (*)();

void setRewardHandlers(RewardHandler feaver, RewardHandler feavercancel);

// What the exported functions run: the installed handler, if any.
void runFeaver();
void runFeaverCancel();

// Binds the exported functions to the main activity's native methods with RegisterNatives, for
// a host that embeds the JVM itself (the JVM looks exported names up only in libraries it loaded).
// True when the class was found and both methods were bound.
bool bindRewardEntryPoints();

}  // namespace velmora::app
