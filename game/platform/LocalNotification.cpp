/*
 * Passes notification requests to the Java activity through JNI; the caller's id links a cancel to
 * its show.
 */
#include "platform/LocalNotification.h"

#include <velmora/build_settings.h>

#include "engine/jni.h"

namespace brask::plugin {

void LocalNotification::show(std::string text, int seconds, int id) {
  // The arguments must follow the signature's order: string, int, int.
  engine::jni::callStatic(velmora::build::kJavaActivityClass, "showLocalNotification", "(Ljava/lang/String;II)V",
                          {std::move(text), seconds, id});
}

void LocalNotification::cancel(int id) {
  engine::jni::callStatic(velmora::build::kJavaActivityClass, "cancelLocalNotification", "(I)V", {id});
}

}  // namespace brask::plugin
