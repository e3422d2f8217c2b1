// The game's library as a Java runtime loads it (System.loadLibrary("velmora")): JNI_OnLoad hands
// the runtime's VM to the engine and binds every native the Java side calls; the desktop launcher's
// native entry then runs the host's loop on the calling Java thread, as a phone's activity starts
// the game's main loop.
#include <dlfcn.h>
#include <jni.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/RewardEntryPoints.h"
#include "engine/jni.h"
#include "host_main.h"
#include "locations.h"

#include <velmora/build_settings.h>

// The reward entry points under their JNI names (the names come from the activity's class path,
// see CMakeLists.txt); JNI_OnLoad binds the same functions, so both ways of resolving them agree.
extern "C" JNIEXPORT void JNICALL VELMORA_JNI_FEAVER(JNIEnv*, jclass) { velmora::app::runFeaver(); }
extern "C" JNIEXPORT void JNICALL VELMORA_JNI_FEAVERCANCEL(JNIEnv*, jclass) {
  velmora::app::runFeaverCancel();
}

namespace {

// The desktop's stand-in for a phone's activity start: DesktopLauncher.main loads the library and
// calls nativeRun with the host's options. A phone's Java side has no such class.
constexpr const char* kLauncherClass = "org/velmora/game/DesktopLauncher";

std::string utf8Of(JNIEnv* env, jstring text) {
  if (!text) return "";
  std::u16string utf16(std::size_t(env->GetStringLength(text)), u'\0');
  env->GetStringRegion(text, 0, jsize(utf16.size()), reinterpret_cast<jchar*>(utf16.data()));
  return engine::jni::utf16ToUtf8(utf16);
}

jint JNICALL nativeRun(JNIEnv* env, jclass, jobjectArray args) {
  std::vector<std::string> options;
  const jsize count = args ? env->GetArrayLength(args) : 0;
  for (jsize i = 0; i < count; ++i) {
    auto arg = static_cast<jstring>(env->GetObjectArrayElement(args, i));
    options.push_back(utf8Of(env, arg));
    env->DeleteLocalRef(arg);
  }
  // No JVM to start: the one running this call is already the engine's.
  return host::runHostMain("velmora", options, nullptr);
}

void report(const char* what, engine::jni::Status status) {
  if (status != engine::jni::Status::kOk)
    std::fprintf(stderr, "velmora: the %s natives are not bound: %s\n", what, engine::jni::toString(status));
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  using engine::jni::NativeMethod;
  engine::jni::setJavaVM(vm);
  // The build's content lies next to the library's folder, as it does next to the program's.
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&nativeRun), &self) && self.dli_fname)
    host::setCodeFolder(std::filesystem::path(self.dli_fname).parent_path().string() + "/");
  const char* activity = velmora::build::kJavaActivityClass;
  report("overlay", engine::jni::bindOverlayNatives(activity));
  // A phone types with the Java side's keyboard; the desktop host replaces this backend with its
  // own when it starts.
  report("keyboard", engine::jni::bindTextInputNatives(activity, true));
  report("reward", engine::jni::registerNatives(
                       activity, {NativeMethod{"feaver", "()V", reinterpret_cast<void*>(&VELMORA_JNI_FEAVER)},
                                  NativeMethod{"feavercancel", "()V",
                                               reinterpret_cast<void*>(&VELMORA_JNI_FEAVERCANCEL)}}));
  if (engine::jni::registerNatives(kLauncherClass, {NativeMethod{"nativeRun", "([Ljava/lang/String;)I",
                                                                 reinterpret_cast<void*>(&nativeRun)}}) ==
      engine::jni::Status::kMethodNotFound)
    std::fprintf(stderr, "velmora: the launcher's nativeRun cannot be bound\n");
  return JNI_VERSION_1_6;
}
