// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What this process holds right now: the heap it uses, its threads and its file-system watches.

#include <malloc.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count; its allocator is not malloc's. Declared here, since GCC ships the
// runtime without this header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace testsupport {

// Bytes of heap in use, what malloc has handed out and not taken back.
inline std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The names of the process's threads, sorted, leaving out the idle workers of Qt's thread pools,
// which end by themselves half a minute after their last task.
inline QStringList threadNames() {
  QStringList names;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly)) continue;
    const QString name = QString::fromUtf8(comm.readAll()).trimmed();
    if (name != QLatin1String("Thread (pooled)")) names << name;
  }
  names.sort();
  return names;
}

// The inotify watches of all the process's inotify descriptors together.
inline int inotifyWatches() {
  int watches = 0;
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
    char target[64] = {};
    const QByteArray link = QFile::encodeName(fds.filePath(fd));
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length <= 0 || QByteArray(target, static_cast<int>(length)) != "anon_inode:inotify")
      continue;
    QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
    if (!info.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : info.readAll().split('\n'))
      if (line.startsWith("inotify wd:")) ++watches;
  }
  return watches;
}

}  // namespace testsupport
