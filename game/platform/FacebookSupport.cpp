/*
 * Hands the share text to the Java activity through JNI; the signature takes that one string.
 */
#include "platform/FacebookSupport.h"

#include <velmora/build_settings.h>

#include "engine/jni.h"

namespace brask::plugin {

void FacebookSupport::openFacebookDialog(const char* text, const char* /*image*/) {
  engine::jni::callStatic(velmora::build::kJavaActivityClass, "facebook", "(Ljava/lang/String;)V", {text});
}

}  // namespace brask::plugin
