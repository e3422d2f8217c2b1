/*
 * Forwards requests to static Java methods and keeps no state of its own. The method names and
 * signature strings are resolved at run time, so they must match the Java side exactly; appVer
 * alone uses an answer.
 */
#include "platform/PlatformSupport.h"

#include <velmora/build_settings.h>

#include "engine/jni.h"

namespace brask::plugin {

namespace {
constexpr const char* kDefaultVersion = "00.00.00";
}

std::string PlatformSupport::appVer() {
  return engine::jni::callStaticString(velmora::build::kJavaSupportClass, "getAppVer", "()Ljava/lang/String;")
      .value_or(kDefaultVersion);
}

void PlatformSupport::openMailer(const char* to, int count, const char* userId, const char* version,
                                 const char* extra) {
  // The arguments follow the signature's order: string, int, three strings. A count of 2 reaches
  // Java as 3.
  engine::jni::callStatic(velmora::build::kJavaSupportClass, "openMailer",
                          "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                          {to, count + 1, userId, version, extra});
}

void PlatformSupport::tokenRegister() {
  // Unlike the other calls here, this one goes to the activity class.
  engine::jni::callStatic(velmora::build::kJavaActivityClass, "sGcmRegister", "()V");
}

void PlatformSupport::screenShot() {
  engine::jni::callStatic(velmora::build::kJavaSupportClass, "screenShot", "()V");
}

}  // namespace brask::plugin
