/*
 * Hands the tweet text to the static Java method "tweet" of the activity class and reports no
 * outcome.
 */
#include "platform/TwitterSupport.h"

#include <velmora/build_settings.h>

#include "engine/jni.h"

namespace brask::plugin {

void TwitterSupport::openTweetDialog(const char* text, const char* /*image*/) {
  engine::jni::callStatic(velmora::build::kJavaActivityClass, "tweet", "(Ljava/lang/String;)V", {text});
}

}  // namespace brask::plugin
