// The real operating-system services against real files, processes, a
// pseudo-terminal standing in for the bill acceptor and, where Xvfb is
// installed, a private X server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/qt/dialler.h"
#include "platform/qt/files.h"
#include "platform/qt/keyboard_map.h"
#include "platform/qt/programs.h"
#include "platform/qt/serial.h"
#include "platform/qt/system.h"
#include "platform/qt/x11.h"
#include "tests/qt/support.h"

// X11 last: its macros clash with Qt's and gtest's names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Declared for posix_spawnp below, which hands the child's environment on to the spawned sleep.
extern char** environ;

namespace kiosk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Asks only for the attribute's size (null buffer, zero length), so any result of 0 or more means
// the mark exists; -1 covers both an absent mark and a file system without such attributes.
bool has_hidden_attr(const fs::path& path) {
  return getxattr(path.c_str(), "user.kiosk.hidden", nullptr, 0) >= 0;
}

// Some file systems refuse user extended attributes. This sets one on a throwaway file to find
// out, so the hidden-mark checks below run only where they can.
bool xattrs_supported(const fs::path& dir) {
  fs::path probe = dir / "probe";
  std::ofstream(probe) << "x";
  bool ok = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  // The probe is removed whatever the outcome, so it never shows among the directory's names.
  fs::remove(probe);
  return ok;
}

// Operator diagnostics, as told.
struct RecordedDiagnostics : Diagnostics {
  // Every line in the order it was told, so a test can compare the whole sequence.
  std::vector<std::string> lines;

 protected:
  void write_line(const std::string& line) override { lines.push_back(line); }
};

// Runs `f` and returns the message of the PlatformError it throws. Any other exception goes on to
// the test. A call that throws nothing gives "(no error)", which no expected message equals.
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const PlatformError& e) {
    return e.what();
  }
  return "(no error)";
}

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer runtime's own count of live heap bytes. Under the sanitizer, allocations go
// through its allocator, which malloc's statistics do not see.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Heap bytes in use: the sanitizer's count under it, malloc's otherwise.
size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  // uordblks is the number of bytes currently held in allocated chunks.
  return mallinfo2().uordblks;
#endif
}

// ---------------------------------------------------------------- files

TEST(QtFilesTest, ReplaceWritesWholeFilesKeepsModeAndLeavesNoTemporaries) {
  TempDir dir;
  QtFiles files;
  // A known umask, so a freshly created file must get 0644 (0666 without the bits of 022). The old
  // mask is put back at the end.
  mode_t old_mask = umask(022);
  files.replace(dir.logic("timeleft.txt"), " 600 \r\n");
  EXPECT_EQ(slurp(dir.path / "timeleft.txt"), " 600 \r\n");
  EXPECT_EQ(mode_of(dir.path / "timeleft.txt"), 0644u);

  // Changing the mode by hand checks that a replace keeps an existing file's mode instead of
  // applying the umask again.
  chmod((dir.path / "timeleft.txt").c_str(), 0640);
  files.replace(dir.logic("timeleft.txt"), " 5 \r\n");
  EXPECT_EQ(slurp(dir.path / "timeleft.txt"), " 5 \r\n");
  EXPECT_EQ(mode_of(dir.path / "timeleft.txt"), 0640u);
  // Empty content still leaves an existing, empty file that reads back as "".
  files.replace(dir.logic("timeleft.txt"), "");
  EXPECT_EQ(files.read_whole(dir.logic("timeleft.txt")), "");
  // After three replaces only the target is left: no temporary file beside it.
  EXPECT_EQ(dir.names(), std::set<std::string>{"timeleft.txt"});
  umask(old_mask);
}

TEST(QtFilesTest, FailedReplaceKeepsTheOldContentAndNoTemporary) {
  TempDir dir;
  QtFiles files;
  files.replace(dir.logic("timeleft.txt"), " 600 \r\n");
  // A file-size limit makes the write of the new content fail half-way.
  struct sigaction ignore {
  }, old_action{};
  // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing the
  // test process.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // A limit of 4 bytes lets only the start of the 11-byte content " 1234567 \r\n" be written, so
  // the failure comes part-way through the write.
  small.rlim_cur = 4;
  setrlimit(RLIMIT_FSIZE, &small);
  std::string error = error_of([&] { files.replace(dir.logic("timeleft.txt"), " 1234567 \r\n"); });
  // The limit and the signal action are put back before the checks, so nothing after this point
  // runs under the 4-byte limit.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);

  EXPECT_NE(error.find("cannot write " + dir.str() + "/timeleft.txt"), std::string::npos) << error;
  // The old 7 bytes survive, so the new content was never written into the file itself.
  EXPECT_EQ(slurp(dir.path / "timeleft.txt"), " 600 \r\n");
  EXPECT_EQ(dir.names(), std::set<std::string>{"timeleft.txt"});
}

TEST(QtFilesTest, ReadOnlyFilesRefuseWritesUntilTheAttributeIsCleared) {
  TempDir dir;
  QtFiles files;
  const fs::path file = dir.path / "timeleft.txt";
  files.replace(dir.logic("timeleft.txt"), " 600 \r\n");
  // kHidden | kReadOnly must clear every write bit: the 0222 mask covers owner, group and others.
  files.set_attributes(dir.logic("timeleft.txt"), kHidden | kReadOnly);
  EXPECT_EQ(mode_of(file) & 0222, 0u);

  // Refused even for root, as the original platform refuses an open for writing.
  for (auto write : std::vector<std::function<void()>>{
           [&] { files.replace(dir.logic("timeleft.txt"), " 1 \r\n"); },
           [&] { files.append(dir.logic("timeleft.txt"), " 1 \r\n"); }}) {
    // Replace and append both refuse, with the same path and errno text.
    std::string error = error_of(write);
    EXPECT_EQ(error, "cannot write " + file.string() + ": Permission denied");
  }
  EXPECT_EQ(slurp(file), " 600 \r\n");
  EXPECT_EQ(dir.names(), std::set<std::string>{"timeleft.txt"});

  // Dropping kReadOnly while keeping kHidden gives the owner the write bit again.
  files.set_attributes(dir.logic("timeleft.txt"), kHidden);
  EXPECT_NE(mode_of(file) & S_IWUSR, 0u);
  files.replace(dir.logic("timeleft.txt"), " 42 \r\n");
  EXPECT_EQ(slurp(file), " 42 \r\n");

  // The hidden mark lives in the user extended attribute that has_hidden_attr reads.
  if (xattrs_supported(dir.path)) {
    EXPECT_TRUE(has_hidden_attr(file)) << "the hidden mark survives a replace";
    files.set_attributes(dir.logic("timeleft.txt"), kReadOnly | kHidden);
    EXPECT_TRUE(has_hidden_attr(file));
    // Attributes 0 clears the mark as well as the read-only state.
    files.set_attributes(dir.logic("timeleft.txt"), 0);
    EXPECT_FALSE(has_hidden_attr(file));
    EXPECT_NE(mode_of(file) & S_IWUSR, 0u);
  }
}

TEST(QtFilesTest, AppendCreatesAndAppends) {
  TempDir dir;
  QtFiles files;
  // The first append creates the missing file and the second adds to it, so both lines come back
  // in order.
  files.append(dir.logic("log.txt"), "one\r\n");
  files.append(dir.logic("log.txt"), "two\r\n");
  EXPECT_EQ(files.read_whole(dir.logic("log.txt")), "one\r\ntwo\r\n");
}

TEST(QtFilesTest, MissingFilesAndDirectoriesFailWithPathAndReason) {
  TempDir dir;
  QtFiles files;
  // The expected paths use '/', while the replace and append cases below are given backslash
  // paths, so the messages show the path after its conversion.
  const std::string missing = dir.str() + "/missing.txt";
  const std::string no_dir = dir.str() + "/nodir/log.txt";
  struct Case {
    std::string expected;
    std::function<void()> op;
  };
  for (const Case& c : std::vector<Case>{
           {"cannot read " + missing, [&] { files.read_whole(dir.logic("missing.txt")); }},
           {"cannot set the attributes of " + missing,
            [&] { files.set_attributes(dir.logic("missing.txt"), kHidden); }},
           {"cannot read the time of " + missing,
            [&] { files.last_change(dir.logic("missing.txt")); }},
           {"cannot write " + no_dir, [&] { files.replace(dir.str() + "\\nodir\\log.txt", "x"); }},
           {"cannot write " + no_dir, [&] { files.append(dir.str() + "\\nodir\\log.txt", "x"); }},
       }) {
    // Each message is the path, then ": " and the system's text for ENOENT.
    EXPECT_EQ(error_of(c.op), c.expected + ": No such file or directory");
  }
  // A failed write or attribute change creates nothing, not even the missing subdirectory.
  EXPECT_EQ(dir.names(), std::set<std::string>{});
}

TEST(QtFilesTest, LastChangeIsTheLocalModificationTime) {
  TempDir dir;
  QtFiles files;
  files.replace(dir.logic("timeleft.txt"), "0\r\n");
  for (DateTime when : {DateTime{1998, 3, 14, 14, 41, 7}, DateTime{2026, 12, 31, 0, 0, 0}}) {
    std::tm local{};
    local.tm_year = when.year - 1900;
    local.tm_mon = when.month - 1;
    local.tm_mday = when.day;
    local.tm_hour = when.hour;
    local.tm_min = when.minute;
    local.tm_sec = when.second;
    // tm_isdst = -1 lets mktime decide daylight saving for that date, so the stored instant
    // matches the local wall-clock fields in summer and in winter alike.
    local.tm_isdst = -1;
    // Access and modification times are both set to that instant. utimensat with AT_FDCWD and
    // flags 0 follows the path as given.
    timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    utimensat(AT_FDCWD, (dir.path / "timeleft.txt").c_str(), times, 0);
    // last_change must give back the same local fields, seconds included.
    EXPECT_EQ(files.last_change(dir.logic("timeleft.txt")), when);
  }
}

// ---------------------------------------------------------------- system

TEST(QtSystemTest, GeneralDateIsShortDateAndLongTimeWithoutZone) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale de(QLocale::German, QLocale::Germany);
  const QLocale cn(QLocale::Chinese, QLocale::China);  // zone stands before the time
  struct Case {
    QLocale locale;
    DateTime when;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {us, {1998, 3, 14, 14, 41, 7}, "3/14/98 2:41:07 PM"},
           {us, {1998, 3, 14, 0, 0, 0}, "3/14/98"},
           {us, {1998, 3, 14, 0, 0, 1}, "3/14/98 12:00:01 AM"},
           {de, {1998, 3, 14, 14, 41, 7}, "14.03.98 14:41:07"},
           {cn, {1998, 3, 14, 14, 41, 7}, "1998/3/14 14:41:07"},
       }) {
    // The locale is passed in, so the expectations do not depend on the machine's. At exact
    // midnight only the date is shown; one second past it the time appears.
    EXPECT_EQ(QtSystem::general_date(c.when, c.locale), c.expected) << c.expected;
  }
}

TEST(QtSystemTest, ClockTextsAgreeWithEachOther) {
  QtSystem system;
  std::string time, date;
  float seconds;
  do {  // one reading inside one second
    time = system.time_text();
    date = system.date_text();
    seconds = system.seconds_since_midnight();
  } while (time != system.time_text());
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
  // HH:MM:SS as seconds since midnight, e.g. 14:41:07 gives 14*3600 + 41*60 + 7 = 52867.
  int whole = std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 +
              std::stoi(time.substr(6, 2));
  // The float is truncated, so a reading of 52867.9 still equals 52867.
  EXPECT_EQ(static_cast<int>(seconds), whole);
  const QDate today = QDate::currentDate();
  // date_text is month-day-year with dashes and a four-digit year.
  EXPECT_EQ(date, today.toString("MM-dd-yyyy").toStdString());
  int64_t before = system.monotonic_ms();
  std::this_thread::sleep_for(20ms);
  // monotonic_ms must advance by at least the length of the sleep.
  EXPECT_GE(system.monotonic_ms() - before, 20);
}

// A second process takes its own hold on the lock; fork gives the child a
// fresh QtSystem and so a lock of its own.
TEST(QtSystemTest, AnotherCopyIsSeenUntilItIsKilled) {
  TempDir dir;
  // The second directory cannot hold a lock file: the lock lives in /tmp.
  for (const std::string& program_dir : {dir.str(), std::string("/nonexistent/kiosk-services")}) {
    SCOPED_TRACE(program_dir);
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    // Each round forks a fresh child. The parent takes no QtSystem of its own until the child has
    // answered, so the child's first check must find no other copy.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      QtSystem other(program_dir);
      // The child's first answer: whether another copy already holds the lock.
      char answer = other.other_copy_running() ? '1' : '0';
      (void)!write(from_child[1], &answer, 1);
      // A program that it starts must not inherit the hold.
      pid_t sleeper = 0;
      char sleep_name[] = "sleep", seconds[] = "30";
      char* args[] = {sleep_name, seconds, nullptr};
      // The spawned sleep outlives the child. If it inherited the hold, the parent would still see
      // a copy after the child is killed.
      posix_spawnp(&sleeper, "sleep", nullptr, nullptr, args, environ);
      (void)!write(from_child[1], &sleeper, sizeof sleeper);
      char command;
      // Answers one byte per command until the pipe ends or the child is killed.
      while (read(to_child[0], &command, 1) == 1) {
        answer = other.other_copy_running() ? '1' : '0';
        (void)!write(from_child[1], &answer, 1);
      }
      // _exit skips the destructors and exit handlers inherited from the test process.
      _exit(0);
    }
    // Has the child check again while the parent holds its own lock. A copy that lost its hold by
    // asking would answer '0'.
    auto ask_child = [&] {
      char command = '?', answer = 'x';
      EXPECT_EQ(write(to_child[1], &command, 1), 1);
      EXPECT_EQ(read(from_child[0], &answer, 1), 1);
      return answer;
    };
    char first = 'x';
    pid_t sleeper = 0;
    ASSERT_EQ(read(from_child[0], &first, 1), 1);
    ASSERT_EQ(read(from_child[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
    EXPECT_EQ(first, '0');

    // Taken only after the child's first answer, so that answer was made with no other copy about.
    QtSystem mine(program_dir);
    EXPECT_TRUE(mine.other_copy_running());
    // Having asked does not cost this copy its own hold.
    EXPECT_EQ(ask_child(), '1');
    EXPECT_TRUE(mine.other_copy_running());

    // SIGKILL gives the child no chance to clean up: its hold must go away with the process
    // itself.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The spawned sleep is still alive here, so a hold it had inherited would keep this true.
    EXPECT_FALSE(mine.other_copy_running()) << "the started program kept the lock";
    EXPECT_FALSE(mine.other_copy_running());
    // The pid stays 0 if the spawn failed, and then there is nothing to kill.
    if (sleeper > 0) {
      kill(sleeper, SIGKILL);
      waitpid(sleeper, nullptr, 0);
    }
    // The parent closes all four pipe ends before the next program directory's round.
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
  }
}

// ---------------------------------------------------------------- programs

struct RecorderDir : TempDir {
  RecorderDir() {
    // The script writes its argument count and then each argument on a line of its own. It writes
    // args.tmp and renames it, so args.txt appears only when complete and a poll never reads half
    // a file.
    std::ofstream(path / "rec.sh") << "#!/bin/sh\n"
                                      "d=$(dirname \"$0\")\n"
                                      "printf '%s\\n' \"$#\" \"$@\" > \"$d/args.tmp\"\n"
                                      "mv \"$d/args.tmp\" \"$d/args.txt\"\n";
    chmod((path / "rec.sh").c_str(), 0755);
  }
  std::string recorded() {
    // The result of the wait is not checked here: the comparison of the contents tells whether the
    // script ran.
    pump_until([&] { return fs::exists(path / "args.txt"); });
    return slurp(path / "args.txt");
  }
};

TEST(QtProgramsTest, TheArgumentArrivesAsOneLiteralArgument) {
  ensure_app();
  RecorderDir dir;
  RecordedDiagnostics diagnostics;
  X11 x11;
  QtPrograms programs(diagnostics, x11);
  // Shell metacharacters and quotes inside one argument. The count "1" shows it reached the
  // program as a single argument, without a shell splitting or expanding it.
  programs.start(dir.logic("rec.sh"), "a b; rm -rf x $(id) \"q\"", WindowStyle::minimized_no_focus);
  EXPECT_EQ(dir.recorded(), "1\na b; rm -rf x $(id) \"q\"\n");
}

// A Latin-1 program directory and argument, as an operator's programs.txt
// may hold them: not UTF-8, and passed on unchanged.
TEST(QtProgramsTest, PathsAndArgumentsArriveByteForByte) {
  ensure_app();
  RecorderDir dir;
  // A directory name holding a byte that is not valid UTF-8.
  const fs::path latin1 = dir.path / "caf\xE9";
  fs::create_directory(latin1);
  fs::copy_file(dir.path / "rec.sh", latin1 / "rec.sh");
  RecordedDiagnostics diagnostics;
  X11 x11;
  QtPrograms programs(diagnostics, x11);
  // The program path joins the native directory to the script with a backslash, and the argument
  // carries bytes that are not UTF-8. Both must reach the script unchanged.
  programs.start(latin1.string() + "\\rec.sh", "r\xE9sum\xE9 \xFF\xFE\x01", WindowStyle::hidden);
  ASSERT_TRUE(pump_until([&] { return fs::exists(latin1 / "args.txt"); }));
  EXPECT_EQ(slurp(latin1 / "args.txt"), "1\nr\xE9sum\xE9 \xFF\xFE\x01\n");
}

// Lists the processes whose parent is this test and whose state is 'Z'. State and parent pid are
// read after the last ')', since the command name inside the parentheses may itself hold spaces or
// ')'.
std::vector<pid_t> my_zombies() {
  std::vector<pid_t> out;
  for (auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the numeric entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = slurp(entry.path() / "stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && state == 'Z' &&
        parent == getpid())
      out.push_back(std::stoi(name));
  }
  return out;
}

TEST(QtProgramsTest, EndedProgramsLeaveNoZombies) {
  ensure_app();
  RecorderDir dir;
  // Each run appends one newline to ran.txt, so 20 runs make it 20 bytes long.
  std::ofstream(dir.path / "quick.sh") << "#!/bin/sh\necho >> \"$(dirname \"$0\")/ran.txt\"\n";
  chmod((dir.path / "quick.sh").c_str(), 0755);
  RecordedDiagnostics diagnostics;
  X11 x11;
  QtPrograms programs(diagnostics, x11);
  for (int i = 0; i < 20; ++i)
    programs.start(dir.logic("quick.sh"), std::nullopt, WindowStyle::hidden);
  ASSERT_TRUE(pump_until([&] { return slurp(dir.path / "ran.txt").size() == 20; }));
  // Waits up to 5000 ms for the ended children to be reaped. Any left as zombies fail the test.
  EXPECT_TRUE(pump_until([&] { return my_zombies().empty(); }, 5000))
      << my_zombies().size() << " ended programs are not reaped";
}

TEST(QtProgramsTest, ABareNameIsFoundOnTheSearchPath) {
  ensure_app();
  RecorderDir dir;
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  // With the directory first on PATH, the bare name rec.sh can be found. PATH is restored right
  // after the start.
  setenv("PATH", (dir.str() + ":" + old_path).c_str(), 1);
  RecordedDiagnostics diagnostics;
  X11 x11;
  QtPrograms programs(diagnostics, x11);
  programs.start("rec.sh", std::nullopt, WindowStyle::minimized_focus);
  setenv("PATH", old_path.c_str(), 1);
  // Only "0": with no argument the program gets an empty argument list.
  EXPECT_EQ(dir.recorded(), "0\n");
}

TEST(QtProgramsTest, ProgramsThatCannotStartThrow) {
  ensure_app();
  RecorderDir dir;
  std::ofstream(dir.path / "plain.txt") << "not a program";
  // Executable, but its interpreter is missing, or no program at all: only
  // the start itself fails.
  std::ofstream(dir.path / "orphan.sh") << "#!/nonexistent/sh\n";
  chmod((dir.path / "orphan.sh").c_str(), 0755);
  std::ofstream(dir.path / "garbage") << "\x01\x02 no program";
  chmod((dir.path / "garbage").c_str(), 0755);
  RecordedDiagnostics diagnostics;
  X11 x11;
  QtPrograms programs(diagnostics, x11);
  struct Case {
    std::string program, expected;
  };
  // In order: z.exe is missing; plain.txt is not executable; the directory itself cannot be run;
  // the bare name is not on PATH; orphan.sh's interpreter is missing, which exec reports as ENOENT
  // for the script; garbage has no format exec knows, hence ENOEXEC.
  const std::vector<Case> cases{
      {dir.logic("z.exe"), "cannot start " + dir.str() + "/z.exe: No such file or directory"},
      {dir.logic("plain.txt"), "cannot start " + dir.str() + "/plain.txt: Permission denied"},
      {dir.str(), "cannot start " + dir.str() + ": Permission denied"},
      {"no-such-dialler-xyz", "cannot start no-such-dialler-xyz: not on the search path"},
      {dir.logic("orphan.sh"),
       "cannot start " + dir.str() + "/orphan.sh: No such file or directory"},
      {dir.logic("garbage"), "cannot start " + dir.str() + "/garbage: Exec format error"},
  };
  std::vector<std::string> told;
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { programs.start(c.program, "x", WindowStyle::normal_focus); }),
              c.expected);
    // Every first failure is expected among the operator's lines, in the same order.
    told.push_back(c.expected);
  }
  EXPECT_FALSE(fs::exists(dir.path / "args.txt"));
  // A failed start must be reported by start itself, with no child left behind.
  EXPECT_TRUE(my_zombies().empty()) << "a failed start left a process behind";

  // The operator is told once per program, however often it fails, and
  // again when it starts.
  for (const Case& c : cases)
    EXPECT_THROW(programs.start(c.program, "y", WindowStyle::hidden), PlatformError);
  // The second round of failures added no lines: each program is told once.
  EXPECT_EQ(diagnostics.lines, told);
  // Copying rec.sh into place lets the first failing program start, and the operator is then told
  // that it resolved.
  fs::copy_file(dir.path / "rec.sh", dir.path / "z.exe");
  programs.start(dir.logic("z.exe"), "x", WindowStyle::hidden);
  EXPECT_EQ(dir.recorded(), "1\nx\n");
  EXPECT_EQ(diagnostics.lines.back(), "resolved: program " + dir.str() + "/z.exe");
}

// ---------------------------------------------------------------- X11

// A private Xvfb for the keystroke and window-search tests.
class XServerTest : public ::testing::Test {
 protected:
  // Starts Xvfb once for every test of this fixture. If the binary is missing or the pipe fails,
  // display_name_ stays empty and every test skips. -displayfd makes Xvfb choose a free display
  // number and write it, followed by a newline, to that descriptor.
  static void SetUpTestSuite() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = fork();
    if (server_ == 0) {
      // The server ends with this test program, however that ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      // Xvfb's error output goes to /dev/null.
      dup2(devnull, 2);
      std::string fd_text = std::to_string(fds[1]);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-nolisten", "tcp", "-noreset",
            "-screen", "0", "800x600x24", static_cast<char*>(nullptr));
      // Reached only if execl failed. The exit closes the pipe, so the parent reads no number and
      // the tests skip.
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_name_ = ":" + number;
  }
  static void TearDownTestSuite() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    server_ = 0;
  }
  void SetUp() override {
    if (display_name_.empty()) GTEST_SKIP() << "Xvfb is not available";
    // DISPLAY is pointed at the private server, so the X11 objects a test makes connect there
    // rather than to any display the machine has.
    old_display_ = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    setenv("DISPLAY", display_name_.c_str(), 1);
    x_ = XOpenDisplay(display_name_.c_str());
    ASSERT_NE(x_, nullptr);
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    if (!display_name_.empty()) setenv("DISPLAY", old_display_.c_str(), 1);
  }
  // A window that has the keyboard focus and listens for keys.
  void focus_new_window() {
    // Waits for MapNotify before setting the focus, since a window that is not yet viewable cannot
    // take it.
    Window w = make_window(DefaultRootWindow(x_));
    XSelectInput(x_, w, KeyPressMask | StructureNotifyMask);
    XMapWindow(x_, w);
    XEvent event;
    do XNextEvent(x_, &event);
    while (event.type != MapNotify);
    XSetInputFocus(x_, w, RevertToParent, CurrentTime);
    // XSync makes sure the map and the focus are done before a test sends keys.
    XSync(x_, False);
  }
  // The next `count` characters typed into the window, as a program reads them.
  std::string typed(size_t count) {
    // Polls without blocking, so missing keys end the wait at kDeadlineMs instead of hanging.
    // XLookupString turns each KeyPress into its characters under the current modifiers, as an
    // application reads them.
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (text.size() < count && std::chrono::steady_clock::now() < deadline) {
      if (!XPending(x_)) {
        std::this_thread::sleep_for(10ms);
        continue;
      }
      XEvent event;
      XNextEvent(x_, &event);
      // Events other than key presses are skipped.
      if (event.type != KeyPress) continue;
      char buffer[8];
      int n = XLookupString(&event.xkey, buffer, sizeof buffer, nullptr, nullptr);
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }
  // setxkbmap's exit status.
  int set_layout(const std::string& layout) {
    std::string command = "setxkbmap -display " + display_name_ + " -layout " + layout;
    // std::system returns the wait status, which is 0 when setxkbmap succeeded.
    return std::system(command.c_str());
  }
  Window make_window(Window parent) {
    // A 100 x 100 window at 10, 10 with no border.
    return XCreateSimpleWindow(x_, parent, 10, 10, 100, 100, 0, 0, 0);
  }
  void set_wm_state(Window w) {
    Atom wm_state = XInternAtom(x_, "WM_STATE", False);
    // WM_STATE with state 1 (NormalState) and no icon window marks the window as a managed client,
    // as a window manager marks it.
    long state[2] = {1, 0};
    XChangeProperty(x_, w, wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(state), 2);
  }

  static inline pid_t server_ = 0;
  static inline std::string display_name_;
  std::string old_display_;
  Display* x_ = nullptr;
};

TEST_F(XServerTest, KeysReachTheFocusedWindowWithShiftWhereNeeded) {
  focus_new_window();
  RecordedDiagnostics diagnostics;
  X11 x11;
  QtPrograms programs(diagnostics, x11);
  // Lower and upper case and punctuation, so both shifted and unshifted keys are needed. typed(6)
  // reads exactly six characters.
  programs.send_keys("yY;~ a");
  EXPECT_EQ(typed(6), "yY;~ a");
}

// The session program must get "y", not "Y" under Caps Lock nor another
// letter in another layout; the keyboard's state is left as it was.
TEST_F(XServerTest, TheKeystrokeIsTheCharacterWhateverTheLayoutAndLocks) {
  focus_new_window();
  RecordedDiagnostics diagnostics;
  X11 x11;
  QtPrograms programs(diagnostics, x11);
  struct Case {
    std::string layout;
    int group;  // the layout in use, of those listed
    bool caps_lock;
  };
  for (const Case& c : std::vector<Case>{
           {"us", 0, true},
           {"de", 0, true},      // "y" on another key
           {"us,ru", 1, false},  // the Russian layout in use: that key types a Cyrillic letter
           {"us,ru", 1, true},
           {"ru", 0, true},  // no key types "y" at all
       }) {
    SCOPED_TRACE(c.layout + " group " + std::to_string(c.group) +
                 (c.caps_lock ? " with Caps Lock" : ""));
    ASSERT_EQ(set_layout(c.layout), 0);
    // The layout group and Caps Lock are locked as the case asks before the key is sent.
    XkbLockGroup(x_, XkbUseCoreKbd, c.group);
    XkbLockModifiers(x_, XkbUseCoreKbd, LockMask, c.caps_lock ? LockMask : 0);
    XSync(x_, False);
    programs.send_keys("y");
    EXPECT_EQ(typed(1), "y");
    XkbStateRec state{};
    // Read back after the keystroke, the locked group and Caps Lock must be as they were set
    // before it.
    XkbGetState(x_, XkbUseCoreKbd, &state);
    EXPECT_EQ(state.locked_group, c.group);
    EXPECT_EQ((state.locked_mods & LockMask) != 0, c.caps_lock);
  }
  // Caps Lock off and a plain us layout again, for the tests that follow.
  XkbLockModifiers(x_, XkbUseCoreKbd, LockMask, 0);
  set_layout("us");
}

// A character that no key gives, on a keyboard with no spare keycode to bind
// it to, fails the keystroke: over and over, and nothing is left behind.
TEST_F(XServerTest, AKeystrokeThatNoKeyCanTypeFailsAndLeavesNoMemoryBehind) {
  // Collects every keycode without any symbols: the spare ones a keystroke could bind an unusual
  // character to.
  XkbDescPtr map = XkbGetMap(x_, XkbAllClientInfoMask, XkbUseCoreKbd);
  ASSERT_NE(map, nullptr);
  std::vector<KeyCode> filled;
  for (int key = map->min_key_code; key <= map->max_key_code; ++key)
    if (XkbKeyNumGroups(map, key) == 0) filled.push_back(static_cast<KeyCode>(key));
  XkbFreeKeyboard(map, 0, True);
  for (KeyCode key : filled) {
    KeySym sym = XK_F35;
    // F35 is bound to each spare keycode, so none is left free. They are restored at the end.
    XChangeKeyboardMapping(x_, key, 1, &sym, 1);
  }
  XSync(x_, False);

  RecordedDiagnostics diagnostics;
  X11 x11;
  QtPrograms programs(diagnostics, x11);
  const std::string smile = "\xE2\x98\xBA";  // U+263A, on no keyboard layout
  EXPECT_EQ(error_of([&] { programs.send_keys(smile); }),
            "cannot type keys: no key gives the character " + smile);
  // The heap is measured after the first failure, so one-time allocations made by it are not
  // counted.
  const size_t heap = heap_in_use();
  for (int i = 0; i < 100; ++i) EXPECT_THROW(programs.send_keys(smile), PlatformError);
  // A keyboard map is several kilobytes.
  const long grown = static_cast<long>(heap_in_use()) - static_cast<long>(heap);
  RecordProperty("heap_growth_over_100_failed_keystrokes", std::to_string(grown));
  // 100 keyboard maps of several kilobytes each would go far past 20,000 bytes.
  EXPECT_LT(grown, 20'000) << "bytes left behind by 100 failed keystrokes";

  for (KeyCode key : filled) {
    KeySym none = NoSymbol;
    // NoSymbol makes the keycodes spare again.
    XChangeKeyboardMapping(x_, key, 1, &none, 1);
  }
  XSync(x_, False);
}

// The keyboard map read when the keystroke starts, or read again after a
// character that no key gives was bound to a spare keycode: when the server
// gives none, the keystroke fails and nothing looks into the missing map.
TEST_F(XServerTest, AKeyboardMapThatCannotBeReadFailsTheKeystroke) {
  // `readable` is how many reads give a real map before the reader gives a null one. With 0 the
  // first read fails; with 1 the read after the binding fails.
  for (int readable : {0, 1}) {
    SCOPED_TRACE(std::to_string(readable) + " maps read before the failed read");
    int reads = 0;
    auto read = [&] {
      return KeyboardMap(reads++ < readable ? XkbGetMap(x_, XkbAllClientInfoMask, XkbUseCoreKbd)
                                            : nullptr);
    };
    int binds = 0;
    auto bind = [&](unsigned char, unsigned long) { ++binds; };
    // U+263A needs a binding, after which the map is read again for "y". With readable 1 that
    // second read is the null one.
    EXPECT_EQ(error_of([&] { place_keys(U"\u263Ay", 0, read, bind); }),
              "cannot type keys: the X server has no keyboard map");
    // The failed read is the last: nothing tries again once the map is missing.
    EXPECT_EQ(reads, readable + 1);
    EXPECT_EQ(binds, readable) << "U+263A is bound before the map is read again";
  }
}

TEST_F(XServerTest, FindsTopLevelWindowsByTheirWholeTitleIgnoringCase) {
  Window plain = make_window(DefaultRootWindow(x_));
  XStoreName(x_, plain, "Connected To Acme Net");
  Window utf8 = make_window(DefaultRootWindow(x_));
  XStoreName(x_, utf8, "something else");
  const std::string title =
      "Verbunden mit \xC3\x9C"
      "bernet";
  // The UTF-8 title stands only in _NET_WM_NAME, while WM_NAME holds "something else". Both are
  // found below, so both properties are searched.
  XChangeProperty(x_, utf8, XInternAtom(x_, "_NET_WM_NAME", False),
                  XInternAtom(x_, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  // A window manager's frame around a client, and a named part inside a client.
  Window frame = make_window(DefaultRootWindow(x_));
  Window client = make_window(frame);
  XStoreName(x_, client, "Connected To Framed");
  // WM_STATE marks `client` as the managed window inside `frame`, so it is found by its title.
  // `inner`, a part inside a client, is not searched.
  set_wm_state(client);
  Window inner = make_window(client);
  XStoreName(x_, inner, "Inner Part");
  XSync(x_, False);

  X11 x11;
  QtDialler dialler(x11);
  struct Case {
    std::string title;
    bool found;
  };
  // Only the whole title in any letter case matches: a prefix, or one trailing space, does not.
  // The case-folded UTF-8 title is found as well.
  for (const Case& c : std::vector<Case>{
           {"Connected To Acme Net", true},
           {"CONNECTED TO acme net", true},
           {"Connected To Acme", false},
           {"Connected To Acme Net ", false},
           {"verbunden mit \xC3\xBC"
            "BERNET",
            true},
           {"something else", true},
           {"Connected To Framed", true},
           {"Inner Part", false},
       }) {
    EXPECT_EQ(dialler.find_window(c.title), c.found) << c.title;
  }
  // Once destroyed, the window is no longer found.
  XDestroyWindow(x_, plain);
  XSync(x_, False);
  EXPECT_FALSE(dialler.find_window("Connected To Acme Net"));
}

// A request that fails: the property of a window that does not exist.
void bad_request(Display* display) {
  // A request on a window id that does not exist, so the server answers with an error.
  XDeleteProperty(display, static_cast<Window>(0x7FFFFFF), XA_WM_NAME);
}

// Each trap counts the failures of its own connection only, nested or on
// another thread, and errors outside every trap still reach the handler
// that was installed before.
TEST_F(XServerTest, AnErrorTrapCatchesTheErrorsOfItsOwnConnectionOnly) {
  Display* other = XOpenDisplay(display_name_.c_str());
  ASSERT_NE(other, nullptr);
  // Static, so the capture-free lambda, which has to convert to a plain function pointer for
  // XSetErrorHandler, can count the errors outside every trap.
  static int outside = 0;
  outside = 0;
  XSetErrorHandler([](Display*, XErrorEvent*) {
    ++outside;
    return 0;
  });
  {
    // `inner` traps only `other`. The error made on x_ must not be counted there, but by `outer`
    // once `inner` has ended.
    XErrorTrap outer(x_);
    {
      XErrorTrap inner(other);
      bad_request(x_);
      EXPECT_FALSE(inner.failed()) << "an error of another connection";
    }
    EXPECT_TRUE(outer.failed());
    // A trap on `other`, where nothing fails, stays clear after a sync.
    XErrorTrap clean(other);
    XSync(other, False);
    EXPECT_FALSE(clean.failed());
  }

  // One thread's trap ends while another's runs: the other still catches.
  std::promise<void> set, errored, ended;
  // The thread's trap on `other` is live while this thread's trap on x_ catches an error. Then the
  // thread's trap ends, at the join, and a second error must still be caught here.
  std::thread thread([&] {
    XErrorTrap trap(other);
    set.set_value();
    errored.get_future().wait();
    EXPECT_FALSE(trap.failed()) << "the other thread's error";
  });
  set.get_future().wait();
  bool first = false, second = false;
  {
    XErrorTrap trap(x_);
    bad_request(x_);
    first = trap.failed();
    errored.set_value();
    thread.join();
    bad_request(x_);
    second = trap.failed();
  }
  EXPECT_TRUE(first);
  EXPECT_TRUE(second) << "caught after the other thread's trap ended";
  // Every error so far fell inside a trap on its own connection, so the earlier handler saw none.
  EXPECT_EQ(outside, 0);

  // With no trap left, the error goes to the handler installed above. XSync makes sure it has
  // arrived before the count is read.
  bad_request(x_);
  XSync(x_, False);
  EXPECT_EQ(outside, 1) << "an error outside any trap";
  // Passing nullptr puts back Xlib's default handler.
  XSetErrorHandler(nullptr);
  XCloseDisplay(other);
}

TEST(NoDisplayTest, WindowSearchFindsNothingAndKeysThrow) {
  std::string old_display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  // With DISPLAY unset there is no display to connect to. The window search answers false instead
  // of throwing, while typing keys throws.
  unsetenv("DISPLAY");
  X11 x11;
  QtDialler dialler(x11);
  RecordedDiagnostics diagnostics;
  QtPrograms programs(diagnostics, x11);
  EXPECT_FALSE(dialler.find_window("Connected To Acme Net"));
  EXPECT_EQ(error_of([&] { programs.send_keys("y"); }), "cannot type keys: no X display");
  // DISPLAY is restored only if it had a value.
  if (!old_display.empty()) setenv("DISPLAY", old_display.c_str(), 1);
}

// ---------------------------------------------------------------- serial port

// A pseudo-terminal whose slave end is linked as the program directory's COM2.
class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_app();
    // Each test gets a fresh pseudo-terminal, and a COM2 link to it, in its own temporary
    // directory.
    open_pty();
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
  }
  void open_pty() {
    // O_NOCTTY keeps the master from becoming this process's controlling terminal. O_CLOEXEC keeps
    // it out of programs that are started.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    // Any old COM2 link is removed first, so the new link leads to this slave. grantpt and
    // unlockpt must have succeeded before that slave can be opened.
    fs::remove(dir_.path / "COM2");
    fs::create_symlink(ptsname(master_), dir_.path / "COM2");
  }
  void send(const std::string& bytes) {
    // Bytes written to the master arrive at the slave, where the port reads them.
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Records every receive event with what it read.
  void record(QtSerialPort& port) {
    // Each event stores the pending count and all the input. The count checked after input() shows
    // that reading drains the buffer.
    port.set_on_comm([this, &port] {
      events_.push_back({port.comm_event(), port.in_buffer_count(), port.input()});
      EXPECT_EQ(port.in_buffer_count(), 0);
    });
  }
  struct Event {
    int code, count;
    std::string bytes;
  };

  void pull_device() {
    // Closing the master ends the pseudo-terminal, and removing the link leaves the device missing
    // under its name.
    close(master_);
    master_ = -1;
    fs::remove(dir_.path / "COM2");
  }

  TempDir dir_;
  int master_ = -1;
  std::vector<Event> events_;
  RecordedDiagnostics diagnostics_;
};

TEST_F(SerialTest, BytesArriveAsOneReceiveEventWhileThePortIsOpen) {
  QtSerialPort port(diagnostics_, dir_.str());
  record(port);
  // Without a third argument, the port's device is COM2 in the program directory.
  EXPECT_EQ(port.device(), dir_.str() + "/COM2");
  port.set_rts_enable(true);
  port.set_dtr_enable(true);
  port.set_port_open(true);
  EXPECT_TRUE(port.port_open());

  send(std::string("\xF8\x00\xFE\x41", 4));
  ASSERT_TRUE(pump_until([&] { return !events_.empty(); }));
  // 200 ms more show that the four bytes, the zero byte included, stayed one event rather than
  // being split.
  pump(200);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].code, SerialPort::kEventReceive);
  EXPECT_EQ(events_[0].count, 4);
  EXPECT_EQ(events_[0].bytes, std::string("\xF8\x00\xFE\x41", 4));
  send("\xF9");
  ASSERT_TRUE(pump_until([&] { return events_.size() == 2; }));
  EXPECT_EQ(events_[1].bytes, "\xF9");

  EXPECT_EQ(error_of([&] { port.set_port_open(true); }),
            "cannot open " + dir_.str() + "/COM2: the port is already open");
  EXPECT_TRUE(port.port_open());

  // Bytes sent while the port is closed are lost, also after it opens again.
  port.set_port_open(false);
  EXPECT_FALSE(port.port_open());
  send("\xF9\xFA");
  // Bytes sent while the port is closed bring no event.
  pump(300);
  EXPECT_EQ(events_.size(), 2u);
  port.set_port_open(true);
  send("\xFB");
  ASSERT_TRUE(pump_until([&] { return events_.size() == 3; }));
  EXPECT_EQ(events_[2].bytes, "\xFB");
}

TEST_F(SerialTest, AFailingHandlerOrOneThatClosesThePortHarmsNothing) {
  QtSerialPort port(diagnostics_, dir_.str());
  int calls = 0;
  // The first call throws a standard exception, the second a PlatformError, and the third closes
  // the port from inside its own handler. Each later byte is still dispatched until the port is
  // closed.
  port.set_on_comm([&] {
    ++calls;
    port.input();
    if (calls == 1) throw std::runtime_error("handler failed");
    if (calls == 2) throw PlatformError("step failed");
    port.set_port_open(false);
  });
  port.set_port_open(true);
  for (int expected = 1; expected <= 3; ++expected) {
    send("\xF8");
    EXPECT_TRUE(pump_until([&] { return calls == expected; })) << expected;
  }
  EXPECT_FALSE(port.port_open());
  send("\xF8");
  pump(200);
  // After the close inside the handler, a new byte brings no fourth call.
  EXPECT_EQ(calls, 3);
}

TEST_F(SerialTest, AMissingDeviceCannotBeOpened) {
  close(master_);  // the pseudo-terminal goes away, its link stays
  master_ = -1;
  QtSerialPort port(diagnostics_, dir_.str());
  std::string error = error_of([&] { port.set_port_open(true); });
  EXPECT_EQ(error, "cannot open " + dir_.str() + "/COM2: No such file or directory");
  EXPECT_FALSE(port.port_open());
}

TEST_F(SerialTest, ADeviceThatAppearsLaterIsOpenedAndItsBillsCount) {
  pull_device();
  // With COM2 gone, the error names the third argument's path: the device the port falls back to.
  QtSerialPort port(diagnostics_, dir_.str(), dir_.str() + "/ttyS1");
  record(port);
  const std::string missing = dir_.str() + "/ttyS1";
  EXPECT_EQ(error_of([&] { port.set_port_open(true); }),
            "cannot open " + missing + ": No such file or directory");
  EXPECT_FALSE(port.port_open());
  // 2.3 s of events span the port's repeated attempts, yet only one line is told.
  pump(2300);
  const std::vector<std::string> told{"the bill acceptor's serial port " + missing +
                                      " cannot be opened: No such file or directory; bills are "
                                      "not counted until it opens"};
  EXPECT_EQ(diagnostics_.lines, told) << "told once, not every second";

  open_pty();  // the adaptor is plugged in: its link appears as COM2
  // The port opens by itself once COM2 appears, with no further set_port_open.
  ASSERT_TRUE(pump_until([&] { return port.port_open(); }));
  send("\xF8");
  ASSERT_TRUE(pump_until([&] { return !events_.empty(); }));
  EXPECT_EQ(events_[0].bytes, "\xF8");
  std::vector<std::string> resolved = told;
  resolved.push_back("resolved: bill acceptor port");
  EXPECT_EQ(diagnostics_.lines, resolved);

  // Closing the port at a session's end stops the search.
  port.set_port_open(false);
  pull_device();
  // Opening with the device gone fails again and starts the search. The close that follows stops
  // it, so the returning device is not taken.
  EXPECT_THROW(port.set_port_open(true), PlatformError);
  port.set_port_open(false);
  open_pty();
  pump(2300);
  EXPECT_FALSE(port.port_open());
  send("\xF8");
  pump(200);
  EXPECT_EQ(events_.size(), 1u);
}

TEST_F(SerialTest, APortThatIsNotPermittedTellsTheOperatorWhatToDo) {
  const std::string device = ptsname(master_);
  // chmod 0 takes every permission away from the slave device.
  chmod(device.c_str(), 0);
  // Root passes every permission: the port is opened by nobody then.
  const bool root = getuid() == 0;
  const std::string user = root ? "nobody" : getpwuid(getuid())->pw_name;
  int answer[2];
  ASSERT_EQ(pipe(answer), 0);
  pid_t child = fork();
  if (child == 0) {
    // The child becomes an unprivileged user when run as root, and gives up with exit 1 if it
    // cannot.
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
    RecordedDiagnostics diagnostics;
    QtSerialPort port(diagnostics, "/nonexistent", device);
    std::string error = error_of([&] { port.set_port_open(true); });
    // The error and the first diagnostic line go back through the pipe, since the child's objects
    // are lost at _exit.
    std::string text = error + "\n" + (diagnostics.lines.empty() ? "" : diagnostics.lines[0]);
    (void)!write(answer[1], text.data(), text.size());
    _exit(0);
  }
  close(answer[1]);
  std::string text;
  char buffer[512];
  // Reads until end of file, which comes when the child exits and its write end closes.
  for (ssize_t n; (n = read(answer[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(answer[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(text, "cannot open " + device +
                      ": Permission denied\nthe bill acceptor's serial port " + device +
                      " cannot be opened: Permission denied; add " + user +
                      " to the group dialout (usermod -aG dialout " + user +
                      ") and log in again; bills are not counted until it opens");
}

// What an unprivileged program gets when it opens `path` for reading: 0 or
// the error number.
int open_as_nobody(const std::string& path) {
  pid_t child = fork();
  if (child == 0) {
    // Exit status 255 if the privileges could not be dropped. Otherwise 0, or open's errno, which
    // fits in an exit status.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(255);
    // O_NONBLOCK keeps the open from waiting on the line.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    _exit(fd >= 0 ? 0 : errno);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // -1 when the child did not exit normally, e.g. when it was killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SerialTest, ThePortIsUsedByOneProgramOnly) {
  const std::string device = ptsname(master_);
  const std::string held = "cannot open " + dir_.str() + "/COM2: held by another program";
  chmod(device.c_str(), 0666);  // so that the unprivileged opener meets only the port's own rule
  {
    // A serial program that already holds the line, as serial programs lock it.
    int other = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    QtSerialPort port(diagnostics_, dir_.str());
    // The port sees the other program's lock and refuses.
    EXPECT_EQ(error_of([&] { port.set_port_open(true); }), held);
    EXPECT_FALSE(port.port_open());
    close(other);
  }
  QtSerialPort port(diagnostics_, dir_.str());
  record(port);
  port.set_port_open(true);
  // Whoever comes later is refused: another copy of the kiosk, and any
  // unprivileged reader.
  QtSerialPort second(diagnostics_, dir_.str());
  EXPECT_EQ(error_of([&] { second.set_port_open(true); }), held);
  // flock is only advisory and a plain open takes no lock, so the EBUSY shows the port holds the
  // line in a way that stops every opener.
  EXPECT_EQ(open_as_nobody(device), EBUSY);
  send("\xF8\xF9");
  ASSERT_TRUE(pump_until([&] { return !events_.empty(); }));
  EXPECT_EQ(events_[0].bytes, "\xF8\xF9");

  // Closed, the line is free again.
  port.set_port_open(false);
  // Once the port is closed, both the plain opener and the second port get the line.
  EXPECT_EQ(open_as_nobody(device), 0);
  EXPECT_NO_THROW(second.set_port_open(true));
}

size_t open_descriptors() {
  // Counts the entries of /proc/self/fd. The iterator's own descriptor is counted in every call
  // alike.
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// The kiosk never enters an event loop's exec(): its main loop is a handler
// that dispatches events itself. Run many short sessions of the port that way
// and nothing may pile up.
TEST_F(SerialTest, ManyOpeningsLeaveNeitherMemoryNorDescriptorsBehind) {
  QtSerialPort port(diagnostics_, dir_.str());
  record(port);
  // Pumps with WaitForMoreEvents, as the kiosk's own handler dispatches, until the one event comes
  // or kDeadlineMs passes.
  auto session = [&] {
    port.set_port_open(true);
    const size_t before = events_.size();
    send("\xF8");
    QElapsedTimer clock;
    clock.start();
    while (events_.size() == before && clock.elapsed() < kDeadlineMs)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_EQ(events_.size(), before + 1);
    port.set_port_open(false);
    QCoreApplication::processEvents();
  };
  // 50 warm-up sessions let one-time allocations happen before the measurement.
  for (int i = 0; i < 50; ++i) session();
  // The record of events is emptied and given room for the 1000 sessions to come, so its own
  // growth is not counted.
  events_.clear();
  events_.shrink_to_fit();
  events_.reserve(1100);
  const size_t heap = heap_in_use(), descriptors = open_descriptors();
  for (int i = 0; i < 1000; ++i) session();
  EXPECT_EQ(open_descriptors(), descriptors);
  // A notifier left behind per session is several hundred bytes.
  const long grown = static_cast<long>(heap_in_use()) - static_cast<long>(heap);
  RecordProperty("heap_growth_over_1000_sessions", std::to_string(grown));
  EXPECT_LT(grown, 50'000) << "bytes left behind by 1000 sessions";
}

double cpu_seconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  // User plus system CPU time of this process, in seconds.
  return use.ru_utime.tv_sec + use.ru_stime.tv_sec +
         (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

TEST_F(SerialTest, AHungUpDeviceCostsNoCpuAndIsPickedUpWhenItReturns) {
  // Another device stands where port 2 would lead without its link: the port
  // must wait for its own device, not take that one.
  int other = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(grantpt(other), 0);
  ASSERT_EQ(unlockpt(other), 0);
  // The fallback device is another pseudo-terminal, live throughout.
  QtSerialPort port(diagnostics_, dir_.str(), ptsname(other));
  record(port);
  port.set_port_open(true);
  send("\xF8");
  ASSERT_TRUE(pump_until([&] { return events_.size() == 1; }));

  // The adaptor is pulled: its device goes, and here its link as well. (A
  // link left dangling could lead to a freed pseudo-terminal number that a
  // test running beside this one takes at once.)
  close(master_);
  master_ = -1;
  fs::remove(dir_.path / "COM2");
  double before = cpu_seconds();
  QElapsedTimer gone;
  gone.start();
  // For 2.5 s a byte goes to the other device every 100 ms. None may be counted, and waiting for
  // the missing device must use under a tenth of that time in CPU.
  while (gone.elapsed() < 2500) {
    ASSERT_EQ(write(other, "\xF9", 1), 1);
    pump(100);
  }
  double used = cpu_seconds() - before;
  RecordProperty("cpu_seconds_in_2.5s_while_gone", std::to_string(used));
  EXPECT_LT(used, 0.25) << "CPU seconds used in 2.5 s while the device was gone";
  // The port still counts as open while its device is gone.
  EXPECT_TRUE(port.port_open());
  EXPECT_EQ(events_.size(), 1u) << "bytes came from another device";

  open_pty();  // the adaptor is back, under the same name
  // Bytes count once the port has found the device again (within a second or so).
  bool arrived = pump_until([&] {
    if (events_.size() > 1) return true;
    send("\xFE");
    return false;
  });
  ASSERT_TRUE(arrived);
  EXPECT_EQ(events_[1].code, SerialPort::kEventReceive);
  // Only the first byte is checked, since several sends may arrive in one event.
  EXPECT_EQ(events_[1].bytes.substr(0, 1), "\xFE");
  close(other);
}

}  // namespace
}  // namespace kiosk
