// The phone's soft keyboard and clipboard through the Java side: natives that carry what the
// keyboard reports to engine::TextInput on the main thread, and the backend that asks the Java
// side to show and hide that keyboard.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/director.h"
#include "engine/jni.h"
#include "engine/text_input.h"
#include "jni/jni_internal.h"

namespace engine::jni {

namespace {

// The keyboard reports on whatever thread the Java side uses; TextInput is main-thread only.
void onMainThread(std::function<void(TextInput&)> report) {
  Director::instance().getTaskQueue().post([report = std::move(report)] { report(TextInput::instance()); });
}

void JNICALL nativeTextInsert(JNIEnv* env, jclass, jstring text) {
  onMainThread([utf8 = fromJavaString(env, text)](TextInput& input) { input.insertText(utf8); });
}

void JNICALL nativeTextComposing(JNIEnv* env, jclass, jstring text, jint cursor) {
  onMainThread([utf8 = fromJavaString(env, text), at = int(cursor)](TextInput& input) {
    input.setComposition(utf8, at);
  });
}

void JNICALL nativeTextDeleteBackward(JNIEnv*, jclass) {
  onMainThread([](TextInput& input) { input.deleteBackward(); });
}

void JNICALL nativeTextSubmit(JNIEnv*, jclass) {
  onMainThread([](TextInput& input) { input.submit(); });
}

void JNICALL nativeKeyboardClosed(JNIEnv*, jclass) {
  onMainThread([](TextInput& input) { input.keyboardClosed(); });
}

// Asks the Java class to show and hide its keyboard and to set the clipboard. The class is looked
// up at every call, so a VM handed over later is used, and a missing class or method (or no VM)
// leaves the call without effect.
class JavaTextInputBackend : public TextInputBackend {
 public:
  explicit JavaTextInputBackend(std::string classPath) : classPath_(std::move(classPath)) {}

  void show(const TextInputRequest& request) override {
    // A password is never handed to the Java side: the call observers record every argument
    // (the host's state dump among them), and the Java side could log it.
    const std::string text = request.secure ? std::string() : request.text;
    callStatic(
        classPath_.c_str(), "showKeyboard", "(Ljava/lang/String;IZI)V",
        {text, std::int32_t(request.maxLength), request.secure, static_cast<std::int32_t>(request.kind)});
  }

  void hide() override { callStatic(classPath_.c_str(), "hideKeyboard", "()V"); }

  bool setClipboardText(const std::string& utf8) override {
    return callStaticBoolean(classPath_.c_str(), "setClipboardText", "(Ljava/lang/String;)Z", {utf8})
        .value_or(false);
  }

 private:
  std::string classPath_;
};

}  // namespace

Status bindTextInputNatives(const char* classPath, bool installBackend) {
  if (installBackend)
    TextInput::instance().setBackend(std::make_shared<JavaTextInputBackend>(classPath ? classPath : ""));
  return registerNatives(classPath, {
      {"nativeTextInsert", "(Ljava/lang/String;)V", reinterpret_cast<void*>(&nativeTextInsert)},
      {"nativeTextComposing", "(Ljava/lang/String;I)V", reinterpret_cast<void*>(&nativeTextComposing)},
      {"nativeTextDeleteBackward", "()V", reinterpret_cast<void*>(&nativeTextDeleteBackward)},
      {"nativeTextSubmit", "()V", reinterpret_cast<void*>(&nativeTextSubmit)},
      {"nativeKeyboardClosed", "()V", reinterpret_cast<void*>(&nativeKeyboardClosed)},
  });
}

}  // namespace engine::jni
