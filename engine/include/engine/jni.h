// Calls into the application's Java side.
//
// The engine holds one JavaVM, handed over by the desktop host, a test, or (through JNI_OnLoad)
// the Java runtime that loaded the library. Every thread gets its JNIEnv from it; a thread that has none is attached on
// first use and detached again when it ends. Without a VM there is no environment, and every call
// below fails with Status::kNoJavaVM, the same way as when the Java method does not exist, so the
// caller takes its default result.
//
// The call helpers look the class and method up on every call (nothing is cached), convert
// arguments and results, clear any Java exception the lookup or the call raised and delete every
// local reference they made. Strings cross the boundary as UTF-16 (NewString, GetStringRegion), so
// every Unicode character survives, including characters outside the BMP and embedded zeros.
//
// This header does not include <jni.h>: game code sees only class paths, method names, signatures
// and plain values. Programs that start their own JVM use startEmbeddedJavaVM (velmora::jvm).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The JNI types, as <jni.h> declares them for C++ (JavaVM and JNIEnv are typedefs of these).
struct JavaVM_;
struct JNIEnv_;

namespace engine::jni {

enum class Status {
  kOk,
  kNoJavaVM,          // no VM has been handed over
  kGetEnvFailed,      // GetEnv failed for a reason other than a detached thread
  kAttachFailed,      // AttachCurrentThread failed
  kClassNotFound,
  kMethodNotFound,
  kConstructorNotFound,  // callOnNewObject: the class has no no-argument constructor
  kBadArguments,      // the arguments or the result type do not fit the signature
  kJavaException,     // the Java method threw; the exception has been cleared
};

const char* toString(Status status);

// The VM used by every thread; nullptr removes it (then there is no Java side).
void setJavaVM(JavaVM_* vm);
JavaVM_* getJavaVM();

// The calling thread's environment. A thread without one is attached, and detached again when the
// thread ends. *env is set on kOk and null otherwise.
Status getEnv(JNIEnv_** env);

// A value passed to a Java method: a Java int, a boolean or a string given as UTF-8 text. A null
// C string is passed as the empty string.
class Arg {
 public:
  Arg(std::int32_t value) : value_(value) {}
  Arg(bool value) : value_(value) {}
  Arg(const char* text) : value_(std::string(text ? text : "")) {}
  Arg(std::string text) : value_(std::move(text)) {}
  Arg(std::string_view text) : value_(std::string(text)) {}

  const std::variant<std::int32_t, bool, std::string>& value() const { return value_; }

 private:
  std::variant<std::int32_t, bool, std::string> value_;
};

// Static call on `classPath` ("org/example/Main"), `method` with the JNI `signature`.
// Supported parameter types: I, Z and Ljava/lang/String;. The result type must fit the helper:
// V for callStatic, Z, I or Ljava/lang/String; for the others.
Status callStatic(const char* classPath, const char* method, const char* signature,
                  std::initializer_list<Arg> args = {});
// These return nothing when the call did not complete; `status`, when given, says why.
std::optional<bool> callStaticBoolean(const char* classPath, const char* method, const char* signature,
                                      std::initializer_list<Arg> args = {}, Status* status = nullptr);
std::optional<std::int32_t> callStaticInt(const char* classPath, const char* method, const char* signature,
                                          std::initializer_list<Arg> args = {}, Status* status = nullptr);
// A null Java string comes back as the empty string.
std::optional<std::string> callStaticString(const char* classPath, const char* method, const char* signature,
                                            std::initializer_list<Arg> args = {}, Status* status = nullptr);

// Instance call on a new object: creates an object of `classPath` with its no-argument
// constructor, calls the void instance `method` on it and lets it go.
Status callOnNewObject(const char* classPath, const char* method, const char* signature,
                       std::initializer_list<Arg> args = {});

// One call made through the helpers above, as call observers see it: the class path, the Java
// method, its signature, the arguments as given and how the call ended.
struct CallRecord {
  std::string classPath;
  std::string method;
  std::string signature;
  std::vector<Arg> args;
  Status status = Status::kOk;
};
using CallObserver = std::function<void(const CallRecord&)>;

// Observers hear of every call (with or without a VM) after it has ended, on the calling thread.
// Returns a handle for removeCallObserver.
int addCallObserver(CallObserver observer);
void removeCallObserver(int handle);

// UTF-8 <-> UTF-16. Malformed input (bad UTF-8 bytes, lone surrogates) becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// A native method for registerNatives: `function` is the C function (JNIEnv*, jclass, args...).
struct NativeMethod {
  const char* name;
  const char* signature;
  void* function;
};
Status registerNatives(const char* classPath, std::initializer_list<NativeMethod> methods);
// Unbinds every native method of the class that registerNatives bound.
Status unregisterNatives(const char* classPath);

// A static native method that takes and returns nothing ("()V"), run as the C++ function `run` on
// the calling Java thread.
struct ActionNative {
  const char* name;
  void (*run)();
};
// Binds such methods of a Java class, each to a JNI function of the engine's that calls its `run`,
// so the caller needs no JNI declarations of its own. A process binds at most kMaxActionNatives
// different functions; binding a function again reuses its place. kBadArguments when full.
inline constexpr int kMaxActionNatives = 16;
Status bindActionNatives(const char* classPath, std::initializer_list<ActionNative> natives);

// Binds the overlay natives of a Java class to engine::overlays(). The class declares
//   static native void nativeShowProgress(boolean visible);
//   static native void nativeShowInterstitial();
//   static native void nativeShowRewardVideo();
//   static native void nativeShowToast(String text);  // a short message, as a phone's toast
// and a static method rewardVideoEnded(boolean completed). Each native may be called on any Java
// thread; it posts the overlay request to the Director's task queue, so the overlay runs on the
// main thread at the next tick. When a reward video ends, rewardVideoEnded is called on the main
// thread with true when the video ran to its end, false when the player closed it.
Status bindOverlayNatives(const char* classPath);

// Binds the keyboard natives of a Java class to engine::TextInput. The class declares
//   static native void nativeTextInsert(String text);                 // committed text
//   static native void nativeTextComposing(String text, int cursor);  // the input method's composition
//   static native void nativeTextDeleteBackward();
//   static native void nativeTextSubmit();                            // Done or Enter
//   static native void nativeKeyboardClosed();                        // closed by the player
// and the static methods showKeyboard(String text, int maxLength, boolean secure, int keyboardKind)
// (keyboardKind: engine::KeyboardKind's value), hideKeyboard() and boolean setClipboardText(String).
// Each native may be called on any Java thread; it posts its report to the Director's task queue,
// so the focused client hears it on the main thread at the next tick. Malformed text (a lone
// surrogate) arrives with U+FFFD in its place.
// With `installBackend`, TextInput's backend becomes one that calls those static methods (the
// class is looked up at every call: without a VM, the class or the method, show and hide do
// nothing and setClipboardText is false). It is installed even when the natives cannot be bound.
// A secure request sends "" as its text, so a password never crosses the bridge or reaches a call
// observer. A host with its own keyboard passes false and keeps its backend. Main thread only,
// like TextInput itself.
Status bindTextInputNatives(const char* classPath, bool installBackend = true);

// Options of the embedded JVM.
struct JvmConfig {
  std::vector<std::string> classPath;    // jar files and class folders
  std::vector<std::string> options;      // further JVM options, e.g. "-Xcheck:jni", "-Dkey=value"
  // Receives everything the JVM itself prints (warnings, -Xcheck:jni reports), piece by piece,
  // in addition to the JVM's own output stream.
  std::function<void(std::string_view)> onOutput;
};

// Starts the process's one JVM at the first call and returns it at every later call (the
// configuration of later calls is ignored: a process can hold one JVM only). The JVM is never
// destroyed. Returns nullptr when the JVM cannot be created. Does not call setJavaVM.
// Defined in velmora::jvm, which links libjvm.
JavaVM_* startEmbeddedJavaVM(const JvmConfig& config);

}  // namespace engine::jni
