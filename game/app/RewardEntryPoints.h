// The two native entry points through which the Java side reports how a reward video ended:
// feaver (watched to the end) and feavercancel (closed without reward).
//
// They are bound to the main activity class's native methods feaver() and feavercancel() through
// the engine's JNI layer, and each only forwards to the handler installed here. GameApplication
// installs its static feaver and feavercancel at startup; until a handler is installed, the entry
// point does nothing.
#pragma once

namespace velmora::app {

using RewardHandler = void (*)();

void setRewardHandlers(RewardHandler feaver, RewardHandler feavercancel);

// What the native methods run: the installed handler, if any.
void runFeaver();
void runFeaverCancel();

// Binds the main activity's native methods to runFeaver and runFeaverCancel. Whoever holds the
// JVM calls it once the activity class can be found (the host, after starting its JVM). True when
// the class was found and both methods were bound.
bool bindRewardEntryPoints();

}  // namespace velmora::app
