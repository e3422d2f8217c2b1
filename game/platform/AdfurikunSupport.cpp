/*
 * Forwards each ad request to a static method of the Java activity class through JNI.
 */
#include "platform/AdfurikunSupport.h"

#include <velmora/build_settings.h>

#include "engine/jni.h"

namespace brask::plugin {

void AdfurikunSupport::showIntersAdView() {
  engine::jni::callStatic(velmora::build::kJavaActivityClass, "showIntersAdView", "()V");
}

void AdfurikunSupport::showMovieReward() {
  engine::jni::callStatic(velmora::build::kJavaActivityClass, "showMovieReward", "()V");
}

// The Java answer is optional; a call that yields none counts as not ready.
bool AdfurikunSupport::isPrepared() {
  return engine::jni::callStaticBoolean(velmora::build::kJavaActivityClass, "isPrepared", "()Z").value_or(false);
}

}  // namespace brask::plugin
