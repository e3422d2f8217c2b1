// A Java runtime that loads a library built from the engine hands its VM over here. A library with
// a JNI_OnLoad of its own (libvelmora.so, which also binds the game's natives) defines the symbol
// first, so the linker never takes this member of the engine's archive.
#include "engine/jni.h"
#include "jni/jni_internal.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  engine::jni::setJavaVM(vm);
  return JNI_VERSION_1_6;
}
