/*
 * Forwards both calls to static methods of the Java activity, passing progressShow the integer 0.
 */
#include "app/Loading.h"

#include <velmora/build_settings.h>

#include "engine/jni.h"

void Loading::show() {
  engine::jni::callStatic(velmora::build::kJavaActivityClass, "progressShow", "(I)V", {0});
}

void Loading::dismiss() {
  engine::jni::callStatic(velmora::build::kJavaActivityClass, "progressFinish", "()V");
}
