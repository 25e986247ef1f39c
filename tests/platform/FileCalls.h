// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The platform tests' stand-ins for the system calls that name and sync files (FileCalls.c): they
// pass every call on to the C library, and on request refuse some of them as file systems without
// those calls do, and record the order of the calls.

#include <string>
#include <vector>

namespace kvtest {

enum class FileCall { RenameNoReplace, Link };

// While it lives, `call` fails with `error` (errno) without reaching the file system.
class RefusedCall {
 public:
  RefusedCall(FileCall call, int error);
  ~RefusedCall();
  RefusedCall(const RefusedCall&) = delete;
  RefusedCall& operator=(const RefusedCall&) = delete;

 private:
  FileCall call_;
};

// While it lives, every sync and every naming call is noted, in order: "sync <path>" for fsync
// and fdatasync (the path of the descriptor), and "name <from> -> <to>" for rename, renameat,
// renameat2, link and linkat (the names as given, relative to their folders).
class CallRecord {
 public:
  CallRecord();
  ~CallRecord();
  CallRecord(const CallRecord&) = delete;
  CallRecord& operator=(const CallRecord&) = delete;
  std::vector<std::string> calls() const;
};

}  // namespace kvtest
