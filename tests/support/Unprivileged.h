// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a part of a test as an unprivileged user, so that root's rights cannot hide a missing
// permission check: the suite runs as root in CI, where a read-only file is still writable, and
// the immutable attribute that WriteProtect adds there stops even a faulty writer.

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace testsupport {

// The users a permission test runs as: its own, and where that is root also the user nobody.
enum class RunAs { Self, Unprivileged };

inline std::vector<RunAs> permissionUsers() {
  if (geteuid() == 0) return {RunAs::Self, RunAs::Unprivileged};
  return {RunAs::Self};
}

inline const char* describe(RunAs user) {
  return user == RunAs::Self ? "as the test's own user" : "as the user nobody";
}

// The user as a name for a run of a parametrised test (letters only).
inline const char* testName(RunAs user) { return user == RunAs::Self ? "OwnUser" : "Nobody"; }

// How a test framework prints the user, as in the run's name (found through the argument's type).
inline void PrintTo(RunAs user, std::ostream* out) { *out << testName(user); }

// The user nobody and its group (65534 both where the password database has no nobody).
inline std::pair<uid_t, gid_t> nobodyIds() {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return {65534, 65534};
  return {nobody->pw_uid, nobody->pw_gid};
}

// While it lives, the calling thread is the user nobody with its group and no others, as the
// launcher tests start the game; other threads keep their user. Raw system calls change the calling
// thread alone (the C library's wrappers change every thread). Root stays the saved user, so that
// the destructor can switch back. Where the test does not run as root, or `RunAs::Self` is asked
// for, nothing changes.
class Unprivileged {
 public:
  explicit Unprivileged(RunAs user = RunAs::Unprivileged) : user_(user) { switchUser(); }
  // The same, after handing `folder` over to nobody (see handOver) where nobody is asked for.
  Unprivileged(RunAs user, const std::string& folder) : user_(user) {
    if (user == RunAs::Unprivileged) handOver(folder);
    switchUser();
  }
  ~Unprivileged() {
    if (switched_) restore();
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

  // Gives `folder` and everything below it to the user the constructor switches to, so that a
  // test can make its files as root (from sources nobody may not read) and then work on them
  // as nobody. Nothing changes where the test does not run as root.
  static void handOver(const std::string& folder) {
    if (geteuid() != 0) return;
    const auto [uid, gid] = nobodyIds();
    std::error_code error;
    lchown(folder.c_str(), uid, gid);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
      lchown(entry.path().c_str(), uid, gid);
  }

  // Whether the thread runs without root's rights now (also true where it never had them).
  bool active() const { return geteuid() != 0; }
  // Whether the thread runs as the user asked for: its own, or one without root's rights.
  bool asAsked() const { return user_ == RunAs::Self || active(); }

 private:
  void switchUser() {
    if (user_ == RunAs::Self || geteuid() != 0) return;
    const auto [uid, gid] = nobodyIds();
    getresgid(&realGid_, &effectiveGid_, &savedGid_);
    const int count = getgroups(0, nullptr);
    groups_.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0) getgroups(count, groups_.data());
    switched_ = syscall(SYS_setgroups, 0, nullptr) == 0 &&
                syscall(SYS_setresgid, gid, gid, static_cast<gid_t>(-1)) == 0 &&
                syscall(SYS_setresuid, uid, uid, static_cast<uid_t>(-1)) == 0;
    if (!switched_) restore();
  }

  void restore() {
    syscall(SYS_setresuid, 0, 0, static_cast<uid_t>(-1));
    syscall(SYS_setresgid, realGid_, effectiveGid_, savedGid_);
    syscall(SYS_setgroups, groups_.size(), groups_.data());
    // A change of user makes the process undumpable, which would keep debuggers and the leak
    // checker's thread out.
    prctl(PR_SET_DUMPABLE, 1);
    switched_ = false;
  }

  RunAs user_;
  gid_t realGid_ = 0, effectiveGid_ = 0, savedGid_ = 0;
  std::vector<gid_t> groups_;
  bool switched_ = false;
};

}  // namespace testsupport
