// Sanitizer settings for programs that host a JVM. The JVM handles SIGSEGV itself (implicit null
// checks, stack banging), so AddressSanitizer must leave that signal to it; and the JVM's own
// libraries keep allocations for the life of the process, which the leak check must not report.
// Without sanitizers these functions are never called.

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=1";
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libjvm.so\n"
         "leak:libjava.so\n"
         "leak:libjli.so\n"
         "leak:libzip.so\n"
         "leak:libz.so\n"
         "leak:libnio.so\n"
         "leak:libnet.so\n";
}
