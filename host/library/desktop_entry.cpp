// The desktop's stand-in for a phone's activity start (libvelmora-desktop.so): DesktopLauncher.main
// loads the library and calls nativeRun with the host's options, which runs the desktop host's
// loop (with its game server, scripts and state dumps) on the calling Java thread. A phone's Java
// side has no such class.
#include <jni.h>

#include <string>
#include <vector>

#include "engine/jni.h"
#include "engine/log.h"
#include "host_main.h"
#include "library_entry.h"
#include "locations.h"

namespace {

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

}  // namespace

void velmora::library::onLoaded(const std::string& folder) {
  host::setCodeFolder(folder);
  using engine::jni::NativeMethod;
  if (engine::jni::registerNatives(kLauncherClass, {NativeMethod{"nativeRun", "([Ljava/lang/String;)I",
                                                                 reinterpret_cast<void*>(&nativeRun)}}) ==
      engine::jni::Status::kMethodNotFound)
    engine::log(engine::LogLevel::Error, "velmora", "the launcher's nativeRun cannot be bound");
}
