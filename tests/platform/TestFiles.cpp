// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace kvtest {

// Gives tests temporary folders, whole-file access, child processes, scarce disk space and
// little-endian numbers in byte buffers. Two helpers fork, so that what the child does to its own
// process stays out of the test runner; its outcome comes back as text through a pipe or is seen
// in the folder it writes to. limitSpace and FatMount change the mounts or limits of the calling
// process for good, so they belong inside such a child. FatMount depends on its order: find the
// tools, enter a namespace, format an image, then start the server.
TempFolder::TempFolder() { EXPECT_TRUE(dir_.isValid()); }

std::string TempFolder::root() const { return dir_.path().toStdString(); }

std::string TempFolder::path(const std::string& name) const { return root() + "/" + name; }

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

void writeFile(const std::string& path, const std::string& text) {
  writeFile(path, Bytes(text.begin(), text.end()));
}

// A file that cannot be opened records a test failure and yields no bytes; the caller carries on.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened counts as empty and records no failure.
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string readToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    // An interrupted read is tried again; any other error ends the loop, and the text read so far
    // is still returned.
    if (n < 0 && errno != EINTR) break;
  }
  ::close(fd);
  return text;
}

bool killWhenPartWritten(const std::function<void()>& write, const std::string& folder,
                         std::size_t full) {
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      for (;;) write();
    } catch (...) {
    }
    ::_exit(1);  // never back into the test runner
  }
  if (child < 0) {
    ADD_FAILURE() << "no child process to write in";
    return false;
  }
  const auto partWritten = [&] {
    for (const std::string& name : listing(folder)) {
      struct stat info {};
      // A file may be renamed or removed between the listing and this call, so a failed lstat only
      // skips it. With `full` at 1000, sizes 1 to 999 count as part written.
      if (::lstat((folder + "/" + name).c_str(), &info) == 0 && info.st_size > 0 &&
          static_cast<std::size_t>(info.st_size) < full)
        return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool caught = false;
  // Polls without sleeping, since a part-written file may exist only for a moment.
  while (!(caught = partWritten()) && std::chrono::steady_clock::now() < deadline) {
  }
  ::kill(child, SIGKILL);
  // SIGKILL leaves the child no chance to finish or tidy up, and after this wait the folder no
  // longer changes under the caller.
  int status = 0;
  ::waitpid(child, &status, 0);
  return caught;
}

std::string inChild(const std::function<std::string()>& body) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    std::string report;
    try {
      report = body();
    } catch (...) {
      ::_exit(1);  // never back into the test runner
    }
    const ssize_t written = ::write(pipeEnds[1], report.data(), report.size());
    ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  // Read before waiting: a report larger than the pipe's buffer would otherwise block the child
  // for ever. The read ends only because the parent has closed its own write end.
  std::string report = readToEnd(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A body that throws exits with 1 before writing, so its result is just the note.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " [child ended abnormally]";
  return report;
}

std::string limitSpace(const std::string& folder, std::size_t bytes) {
  const std::string size = "size=" + std::to_string(bytes);
  const auto mountTmpfs = [&] {
    // Mounts are made private first, or the tmpfs could spread to the namespace this one was
    // copied from.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
  };
  if (::unshare(CLONE_NEWNS) == 0 && mountTmpfs()) return "tmpfs";
  // A new user namespace grants the right to mount without root, but the kernel allows it only to
  // a single-threaded process, as a forked child is at first.
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && mountTmpfs()) return "tmpfs";
  // The signal's default action would kill the process at the limit; ignored, it lets the write
  // fail with EFBIG instead.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "file size limit" : "no limit";
}

namespace {

// The program's path when `name` is found in the folders of PATH, else empty.
std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin";
  // With PATH as "/bin" the list is 20 characters long and entries start at 0, 5 and 15; the last
  // sets start to 21, which ends the loop.
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Starts `argv` with its output thrown away; returns its process id, or -1.
pid_t startQuietly(const std::vector<std::string>& argv) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // Only a failed fork gives -1. A program that cannot be executed shows up later as exit status
  // 127.
  return child;
}

constexpr long kFuseMagic = 0x65735546;

}  // namespace

FatMount::FatMount(const std::string& folder, std::size_t bytes) {
  const std::string mkfs = onPath("mkfs.vfat");
  const std::string fusefat = onPath("fusefat");
  if (mkfs.empty()) failure_ = "not installed: mkfs.vfat (dosfstools)";
  // When both tools are missing, this message replaces the one about mkfs.vfat.
  if (fusefat.empty()) failure_ = "not installed: fusefat";
  if (!failure_.empty()) return;
  // This must come before the server starts, because fusefat inherits the namespace and its mount
  // has to appear in this one.
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    failure_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
    return;
  }
  const std::string image = folder + ".fat";
  if (::truncate(image.c_str(), static_cast<off_t>(bytes)) != 0) {
    const int made = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
    if (made < 0 || ::truncate(image.c_str(), static_cast<off_t>(bytes)) != 0) {
      failure_ = "no image file: " + std::string(std::strerror(errno));
      return;
    }
  }
  int status = -1;
  const pid_t format = startQuietly({mkfs, image});
  if (format < 0 || ::waitpid(format, &status, 0) != format || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    failure_ = "mkfs.vfat failed";
    return;
  }
  // "-f" keeps fusefat in the foreground, so this id stays that of the serving process, which the
  // loop below and the destructor rely on.
  server_ = startQuietly({fusefat, "-f", "-o", "rw+", image, folder});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    struct statfs info {};
    // statfs also succeeds on the plain folder before the mount, so only the type tells that it is
    // in place.
    if (::statfs(folder.c_str(), &info) == 0 && info.f_type == kFuseMagic) return;
    if (server_ < 0 || ::waitpid(server_, &status, WNOHANG) != 0) {
      // The server has been reaped or never started; -1 keeps the destructor from signalling an id
      // that may by now belong to another process.
      server_ = -1;
      failure_ = "fusefat did not mount the image";
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      failure_ = "fusefat did not mount the image within 20 s";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

FatMount::~FatMount() {
  if (server_ < 0) return;
  ::kill(server_, SIGTERM);
  ::waitpid(server_, nullptr, 0);
}

std::uint32_t get32(const Bytes& bytes, std::size_t at) {
  // Lowest byte first: 78 56 34 12 in hex reads as 0x12345678. at() throws std::out_of_range past
  // the end.
  return static_cast<std::uint32_t>(bytes.at(at)) |
         static_cast<std::uint32_t>(bytes.at(at + 1)) << 8 |
         static_cast<std::uint32_t>(bytes.at(at + 2)) << 16 |
         static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

void put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes.at(at) = static_cast<unsigned char>(value);
  bytes.at(at + 1) = static_cast<unsigned char>(value >> 8);
}

// Overwrites four existing bytes, low half first, and never grows the buffer.
void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  put16(bytes, at, static_cast<std::uint16_t>(value));
  put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace kvtest
