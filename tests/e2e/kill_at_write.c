/* Preloaded into the host by the transfer tests: it ends the process with SIGKILL right after the
 * n-th file operation that makes a write durable in one folder (a rename, as the preferences'
 * flush and a new save file end; an unlink, as each SQLite commit in the save's rollback journal
 * mode ends by deleting its journal, and as a reset removes the save). Counting those operations
 * lets a test kill the game at every instant at which what it keeps changes, without timing luck.
 *   VELMORA_KILL_DIR      the folder whose operations count (a path prefix)
 *   VELMORA_KILL_AT       n, from 1
 *   VELMORA_KILL_MARK     a file created just before the kill, so the test knows it came
 * Without VELMORA_KILL_AT the library only passes the calls on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int counted(const char* path) {
  const char* dir = getenv("VELMORA_KILL_DIR");
  return dir && *dir && path && strncmp(path, dir, strlen(dir)) == 0;
}

static void afterWrite(const char* path) {
  static int done = 0;
  const char* at = getenv("VELMORA_KILL_AT");
  if (!at || !counted(path)) return;
  if (__atomic_add_fetch(&done, 1, __ATOMIC_SEQ_CST) != atoi(at)) return;
  const char* mark = getenv("VELMORA_KILL_MARK");
  if (mark) {
    int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) close(fd);
  }
  kill(getpid(), SIGKILL);
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  int result = real(from, to);
  if (result == 0) afterWrite(to);
  return result;
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  int result = real(path);
  if (result == 0) afterWrite(path);
  return result;
}

int remove(const char* path) {
  static int (*real)(const char*);
  if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "remove");
  int result = real(path);
  if (result == 0) afterWrite(path);
  return result;
}
