// The real file services against what a hostile or broken program directory
// holds: FIFOs, devices, links to files elsewhere, huge files, a directory
// without room for a new file.

#include "platform/qt/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/qt/support.h"

namespace kiosk {
namespace {

namespace fs = std::filesystem;

// "ok", or the text of the PlatformError that `op` threw.
std::string outcome_of(const std::function<void()>& op) {
  try {
    op();
  } catch (const PlatformError& e) {
    return e.what();
  }
  return "ok";
}

long rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmRSS:" && in >> value) return value;
  }
  return 0;
}

// Runs `op` in a child process and returns its outcome, or "hung" when it took
// more than five seconds, or "grew" when its memory grew by more than 256 MiB:
// either way the child is killed, so a fault cannot hang or swamp the run.
std::string bounded_outcome(const std::function<std::string()>& op) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const long start_rss = rss_kib(getpid());
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    const std::string result = op();
    (void)!write(out[1], result.data(), result.size());
    _exit(0);
  }
  close(out[1]);
  std::string result;
  const auto begin = std::chrono::steady_clock::now();
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 10) == 1) {
      char buffer[512];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      result.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (rss_kib(child) > start_rss + 256 * 1024) {
      result = "grew";
      break;
    }
    if (std::chrono::steady_clock::now() - begin > std::chrono::seconds(5)) {
      result = "hung";
      break;
    }
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(out[0]);
  return result;
}

TEST(QtFilesSpecialTest, OnlyRegularFilesAreReadOrWrittenAndNothingWaits) {
  enum Kind { fifo, link_to_zero, link_to_null, directory };
  struct Case {
    const char* name;
    Kind kind;
    std::function<void(QtFiles&, const std::string&)> op;
    const char* action;
  };
  auto read = [](QtFiles& f, const std::string& p) { f.read_whole(p); };
  auto append = [](QtFiles& f, const std::string& p) { f.append(p, "line\r\n"); };
  auto replace = [](QtFiles& f, const std::string& p) { f.replace(p, " 0 \r\n"); };
  auto attributes = [](QtFiles& f, const std::string& p) { f.set_attributes(p, kHidden); };
  for (const Case& c : std::vector<Case>{
           {"pail.ini", fifo, read, "read"},
           {"programs.txt", fifo, read, "read"},
           {"timeleft.txt", fifo, read, "read"},
           {"timeleft.txt", fifo, replace, "write"},
           {"timeleft.txt", fifo, attributes, "set the attributes of"},
           {"log.txt", fifo, append, "write"},
           {"pail.ini", link_to_zero, read, "read"},
           {"timeleft.txt", link_to_zero, read, "read"},
           {"log.txt", link_to_null, append, "write"},
           {"programs.txt", directory, read, "read"},
       }) {
    TempDir dir;
    const fs::path file = dir.path / c.name;
    if (c.kind == fifo) {
      ASSERT_EQ(mkfifo(file.c_str(), 0666), 0);
    }
    if (c.kind == link_to_zero) fs::create_symlink("/dev/zero", file);
    if (c.kind == link_to_null) fs::create_symlink("/dev/null", file);
    if (c.kind == directory) fs::create_directory(file);
    const std::string result = bounded_outcome([&] {
      QtFiles files;
      return outcome_of([&] { c.op(files, dir.logic(c.name)); });
    });
    SCOPED_TRACE(std::string(c.name) + " as kind " + std::to_string(c.kind));
    EXPECT_EQ(result,
              "cannot " + std::string(c.action) + " " + file.string() + ": not a regular file");
    EXPECT_EQ(fs::symlink_status(file).type(), c.kind == fifo        ? fs::file_type::fifo
                                               : c.kind == directory ? fs::file_type::directory
                                                                     : fs::file_type::symlink)
        << "the special file was replaced";
  }
}

TEST(QtFilesSpecialTest, ReadsStopAtSixteenMebibytes) {
  TempDir dir;
  const fs::path file = dir.path / "pail.ini";
  std::ofstream(file) << "180\r\n";
  QtFiles files;
  fs::resize_file(file, 16 << 20);  // sparse: no disk space taken
  EXPECT_EQ(files.read_whole(dir.logic("pail.ini")).size(), size_t{16} << 20);
  fs::resize_file(file, (16 << 20) + 1);
  EXPECT_EQ(outcome_of([&] { files.read_whole(dir.logic("pail.ini")); }),
            "cannot read " + file.string() + ": larger than 16 MiB");
}

std::string xattr(const fs::path& path, const char* name) {
  char value[64];
  ssize_t n = lgetxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "(none)" : std::string(value, static_cast<size_t>(n));
}

bool xattrs_supported(const fs::path& dir) {
  fs::path probe = dir / "probe";
  std::ofstream(probe) << "x";
  bool ok = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return ok;
}

// The saves of the remaining time, as the countdown makes them: the hidden
// mark, the new content, hidden and read-only; a step that fails is skipped.
void save(QtFiles& files, const std::string& path, const std::string& content) {
  outcome_of([&] { files.set_attributes(path, kHidden); });
  outcome_of([&] { files.replace(path, content); });
  outcome_of([&] { files.set_attributes(path, kHidden | kReadOnly); });
}

TEST(QtFilesLinkTest, ALinkedSavedTimeFileNeverChangesItsTarget) {
  TempDir dir, elsewhere;
  const fs::path target = elsewhere.path / "precious.txt";
  std::ofstream(target) << "keep me\n";
  chmod(target.c_str(), 0640);
  const bool marks = xattrs_supported(elsewhere.path);
  if (marks) setxattr(target.c_str(), "user.note", "x", 1, 0);
  const fs::path timeleft = dir.path / "timeleft.txt";
  fs::create_symlink(target, timeleft);

  QtFiles files;
  EXPECT_NE(outcome_of([&] { files.set_attributes(dir.logic("timeleft.txt"), kHidden); }), "ok")
      << "attributes were set through a link";
  save(files, dir.logic("timeleft.txt"), " 419 \r\n");
  save(files, dir.logic("timeleft.txt"), " 238 \r\n");

  EXPECT_EQ(slurp(target), "keep me\n");
  EXPECT_EQ(mode_of(target), 0640u);
  if (marks) {
    EXPECT_EQ(xattr(target, "user.kiosk.hidden"), "(none)");
    EXPECT_EQ(xattr(target, "user.note"), "x");
  }
  // The link gave way to the kiosk's own file.
  EXPECT_EQ(fs::symlink_status(timeleft).type(), fs::file_type::regular);
  EXPECT_EQ(slurp(timeleft), " 238 \r\n");
  EXPECT_EQ(mode_of(timeleft) & 0222, 0u);
  if (xattrs_supported(dir.path)) {
    EXPECT_EQ(xattr(timeleft, "user.kiosk.hidden"), "1");
  }
}

TEST(QtFilesLinkTest, ALinkedLogIsFollowedToItsDisk) {
  TempDir dir, other_disk;
  fs::create_symlink(other_disk.path / "kiosk.log", dir.path / "log.txt");
  QtFiles files;
  files.append(dir.logic("log.txt"), "one\r\n");
  files.append(dir.logic("log.txt"), "two\r\n");
  EXPECT_EQ(slurp(other_disk.path / "kiosk.log"), "one\r\ntwo\r\n");
  EXPECT_EQ(fs::symlink_status(dir.path / "log.txt").type(), fs::file_type::symlink);
}

// A name so long that the temporary file's name beside it cannot be made: as
// when the directory has no room or no right for a new file, and it works the
// same for root.
TEST(QtFilesReplaceTest, WithoutATemporaryFileTheFileIsRewrittenInPlace) {
  TempDir dir;
  const std::string name = std::string(250, 'x');
  const fs::path file = dir.path / name;
  QtFiles files;
  files.replace(dir.logic(name), " 1000 \r\n");
  chmod(file.c_str(), 0640);
  const bool marks = xattrs_supported(dir.path);
  if (marks) files.set_attributes(dir.logic(name), kHidden);

  files.replace(dir.logic(name), " 57 \r\n");
  EXPECT_EQ(slurp(file), " 57 \r\n");
  EXPECT_EQ(mode_of(file), 0640u);
  if (marks) {
    EXPECT_EQ(xattr(file, "user.kiosk.hidden"), "1");
  }
  EXPECT_EQ(dir.names(), std::set<std::string>{name});

  // Nor through a link in its place: that fails, and says why.
  TempDir elsewhere;
  std::ofstream(elsewhere.path / "precious.txt") << "keep me\n";
  fs::remove(file);
  fs::create_symlink(elsewhere.path / "precious.txt", file);
  EXPECT_EQ(outcome_of([&] { files.replace(dir.logic(name), " 0 \r\n"); }),
            "cannot write " + file.string() + ": File name too long");
  EXPECT_EQ(slurp(elsewhere.path / "precious.txt"), "keep me\n");
}

// A really full file system: a small tmpfs in a mount namespace of a child
// process, where the system allows one.
TEST(QtFilesReplaceTest, OnAFullFileSystemTheSavedTimeIsStillWritten) {
  TempDir dir;
  const std::string result = bounded_outcome([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) {
      const uid_t uid = getuid();
      const gid_t gid = getgid();
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "skip";
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("kiosk", dir.path.c_str(), "tmpfs", 0, "size=64k") != 0)
      return "skip";
    QtFiles files;
    files.replace(dir.logic("timeleft.txt"), " 600 \r\n");
    {
      std::ofstream filler(dir.path / "filler", std::ios::binary);
      const std::string block(4096, 'f');
      while (filler.write(block.data(), block.size())) filler.flush();
    }
    std::string out = outcome_of([&] { files.replace(dir.logic("timeleft.txt"), " 0 \r\n"); });
    out += " " + slurp(dir.path / "timeleft.txt");
    // A new file finds no room at all.
    out += outcome_of([&] { files.replace(dir.logic("other.txt"), " 0 \r\n"); });
    return out;
  });
  if (result == "skip") GTEST_SKIP() << "no private tmpfs can be mounted here";
  EXPECT_EQ(result,
            "ok  0 \r\ncannot write " + dir.path.string() + "/other.txt: No space left on device");
}

}  // namespace
}  // namespace kiosk
