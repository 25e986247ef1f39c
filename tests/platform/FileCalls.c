// SPDX-License-Identifier: GPL-3.0-or-later
// Definitions of the sync and naming calls in the test program itself, which the program's code
// and libraries reach before the C library's; each hands on to the C library's own.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "FileCallsControl.h"

// Two refusal settings and a text log share one mutex, so wrapped calls from several threads don't
// mix. A test sets them through the kv_calls functions; renameat2, link and linkat look for a
// refusal first, and a refused call returns -1 with errno set and leaves no line. Other calls are
// logged before they are handed on, so the log shows attempts in order, even ones that then fail.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int refusedRenameNoReplace;
static int refusedLink;
static int recording;
static char record[1 << 16];
// Length of the text without its final zero; it stays below the size of the array, so note has at
// least one byte to write to.
static size_t recorded;

void kv_calls_refuse(int call, int error) {
  pthread_mutex_lock(&lock);
  if (call == KV_CALL_RENAME_NOREPLACE) refusedRenameNoReplace = error;
  if (call == KV_CALL_LINK) refusedLink = error;
  pthread_mutex_unlock(&lock);
}

void kv_calls_record(int on) {
  pthread_mutex_lock(&lock);
  recording = on;
  recorded = 0;
  record[0] = '\0';
  pthread_mutex_unlock(&lock);
}

size_t kv_calls_recorded(char* into, size_t size) {
  pthread_mutex_lock(&lock);
  // The copy is cut at size and gets no final zero, so the caller must go by the returned length.
  const size_t n = recorded < size ? recorded : size;
  memcpy(into, record, n);
  pthread_mutex_unlock(&lock);
  return n;
}

static void note(const char* kind, const char* first, const char* second) {
  pthread_mutex_lock(&lock);
  if (recording) {
    const int n = snprintf(record + recorded, sizeof record - recorded, "%s %s%s%s\n", kind, first,
                           second ? " -> " : "", second ? second : "");
    // snprintf returns the length the whole line needs: with 10 bytes left, a line of 10 doesn't
    // fit beside its zero. Such a line isn't counted, and the next one overwrites it.
    if (n > 0 && (size_t)n < sizeof record - recorded) recorded += (size_t)n;
  }
  pthread_mutex_unlock(&lock);
}

static void noteSync(int fd) {
  pthread_mutex_lock(&lock);
  const int on = recording;
  pthread_mutex_unlock(&lock);
  // The lock is released before this point because note takes it again, and a default mutex must
  // not be locked twice by one thread.
  if (!on) return;
  char link[64];
  char path[PATH_MAX + 1];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // readlink adds no final zero, hence the spare byte in path; a failure gives an empty path.
  const ssize_t n = readlink(link, path, PATH_MAX);
  path[n > 0 ? n : 0] = '\0';
  note("sync", path, NULL);
}

// The refusal asked for `call`, taken under the lock; 0 for none.
static int refusal(const int* call) {
  pthread_mutex_lock(&lock);
  const int error = *call;
  pthread_mutex_unlock(&lock);
  return error;
}

// RTLD_NEXT looks past this definition; calling the plain name here would recurse without end.
#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int fsync(int fd) {
  noteSync(fd);
  return NEXT(fsync)(fd);
}

int fdatasync(int fd) {
  noteSync(fd);
  return NEXT(fdatasync)(fd);
}

int rename(const char* from, const char* to) {
  note("name", from, to);
  return NEXT(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  note("name", from, to);
  return NEXT(renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  // Without RENAME_NOREPLACE the call goes through even while a refusal is set.
  const int error = (flags & RENAME_NOREPLACE) != 0 ? refusal(&refusedRenameNoReplace) : 0;
  if (error != 0) {
    errno = error;
    return -1;
  }
  note("name", from, to);
  return NEXT(renameat2)(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
  const int error = refusal(&refusedLink);
  if (error != 0) {
    errno = error;
    return -1;
  }
  note("name", from, to);
  return NEXT(link)(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  const int error = refusal(&refusedLink);
  if (error != 0) {
    errno = error;
    return -1;
  }
  note("name", from, to);
  return NEXT(linkat)(fromDir, from, toDir, to, flags);
}
