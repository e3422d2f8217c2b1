/* Preloaded into the host under LeakSanitizer: libraries stay mapped after dlclose, so the leak
 * check at exit can still see the GL driver's memory and name its frames. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
