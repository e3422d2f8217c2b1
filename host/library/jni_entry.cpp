// The game's library as a Java runtime loads it (System.loadLibrary): JNI_OnLoad hands the
// runtime's VM to the engine and binds every native the activity declares, then lets the library
// add its own start (library_entry.h): SDL_main on the phone, the launcher's native on the desktop.
#include <dlfcn.h>
#include <jni.h>

#include <filesystem>

#include "app/RewardEntryPoints.h"
#include "engine/jni.h"
#include "engine/log.h"
#include "library_entry.h"

#include <velmora/build_settings.h>

// The reward entry points under their JNI names (the names come from the activity's class path,
// see CMakeLists.txt); JNI_OnLoad binds the same functions, so both ways of resolving them agree.
extern "C" JNIEXPORT void JNICALL VELMORA_JNI_FEAVER(JNIEnv*, jclass) { velmora::app::runFeaver(); }
extern "C" JNIEXPORT void JNICALL VELMORA_JNI_FEAVERCANCEL(JNIEnv*, jclass) {
  velmora::app::runFeaverCancel();
}

namespace {

void report(const char* what, engine::jni::Status status) {
  if (status != engine::jni::Status::kOk)
    engine::log(engine::LogLevel::Error, "velmora", "the %s natives are not bound: %s", what,
                engine::jni::toString(status));
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  using engine::jni::NativeMethod;
  engine::jni::setJavaVM(vm);
  const char* activity = velmora::build::kJavaActivityClass;
  report("overlay", engine::jni::bindOverlayNatives(activity));
  // A phone types with the Java side's keyboard; the desktop host replaces this backend with its
  // own when it starts.
  report("keyboard", engine::jni::bindTextInputNatives(activity, true));
  report("reward", engine::jni::registerNatives(
                       activity, {NativeMethod{"feaver", "()V", reinterpret_cast<void*>(&VELMORA_JNI_FEAVER)},
                                  NativeMethod{"feavercancel", "()V",
                                               reinterpret_cast<void*>(&VELMORA_JNI_FEAVERCANCEL)}}));
  // The build's content lies next to the library's folder, as it does next to the program's.
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&report), &self) && self.dli_fname)
    velmora::library::onLoaded(std::filesystem::path(self.dli_fname).parent_path().string() + "/");
  return JNI_VERSION_1_6;
}
