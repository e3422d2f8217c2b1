/*
 * Starts a Java VM inside this process, at most once, and routes what the VM prints through
 * printHook. The class path and extra options become a JavaVMOption table for JNI_CreateJavaVM.
 * The VM is only returned here; getEnv sees it once setJavaVM has stored it.
 */
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engine/jni.h"
#include "jni/jni_internal.h"

namespace engine::jni {

namespace {

std::mutex g_mutex;
JavaVM* g_embedded = nullptr;
bool g_tried = false;
std::function<void(std::string_view)> g_onOutput;

// The JVM's own printing goes through here once a hook is installed: pass it on to the stream
// the JVM chose and to the configured listener.
jint JNICALL printHook(FILE* stream, const char* format, va_list args) {
  va_list copy;
  // Measuring the length uses up a va_list, so the copy is spent on that and args is kept for the
  // real formatting.
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) return length;
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  std::fwrite(text.data(), 1, text.size(), stream ? stream : stderr);
  if (g_onOutput) g_onOutput(text);
  return length;
}

JavaVM* create(const JvmConfig& config) {
  std::vector<std::string> options;
  if (!config.classPath.empty()) {
    std::string path = "-Djava.class.path=";
    for (std::size_t i = 0; i < config.classPath.size(); ++i) {
      if (i) path += ':';
      path += config.classPath[i];
    }
    options.push_back(path);
  }
  options.insert(options.end(), config.options.begin(), config.options.end());

  std::vector<JavaVMOption> table;
  // The table points into the strings, so options must not grow after this loop starts.
  for (const std::string& o : options) table.push_back({const_cast<char*>(o.c_str()), nullptr});
  // Set before the VM is created, which may already print while starting.
  g_onOutput = config.onOutput;
  table.push_back({const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&printHook)});

  JavaVMInitArgs init{};
  init.version = JNI_VERSION_1_8;
  init.nOptions = static_cast<jint>(table.size());
  init.options = table.data();
  // An option the VM does not know makes creation fail.
  init.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  void* env = nullptr;
  if (JNI_CreateJavaVM(&vm, &env, &init) != JNI_OK) return nullptr;
  return vm;
}

}  // namespace

JavaVM* startEmbeddedJavaVM(const JvmConfig& config) {
  std::lock_guard lock(g_mutex);
  if (!g_tried) {
    // Set before the attempt, so a failure is final: later calls return the same null, and their
    // config is ignored.
    g_tried = true;
    g_embedded = create(config);
  }
  return g_embedded;
}

}  // namespace engine::jni
