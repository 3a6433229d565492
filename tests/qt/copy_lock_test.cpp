// The single-copy test of real processes: copies that ask at the same moment,
// and copies started with an argument that run beside another one.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/qt/system.h"
#include "tests/qt/support.h"

namespace kiosk {
namespace {

namespace fs = std::filesystem;

// A copy in a child process: it makes its services and answers 'R', waits at
// the gate, asks and answers '1' (another copy runs), '0' (alone) or 'E' (the
// test failed), then keeps its hold until it is killed.
struct Copy {
  pid_t pid = -1;
  int answers = -1;

  Copy(const std::string& dir, const int gate[2]) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(pipe_fds[0]);
      close(gate[1]);
      // As in the program, the services exist well before the question.
      QtSystem system(dir);
      char byte = 'R';
      (void)!write(pipe_fds[1], &byte, 1);
      while (read(gate[0], &byte, 1) > 0) {
      }
      char answer = 'E';
      try {
        answer = system.other_copy_running() ? '1' : '0';
      } catch (...) {
      }
      (void)!write(pipe_fds[1], &answer, 1);
      for (;;) pause();
    }
    close(pipe_fds[1]);
    answers = pipe_fds[0];
  }
  char answer() const {
    pollfd p{answers, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return 'T';  // no answer in time
    char byte = 'X';
    return read(answers, &byte, 1) == 1 ? byte : 'X';
  }
  void end() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (answers >= 0) close(answers);
    pid = -1;
    answers = -1;
  }
};

// Two copies released together: one, and only one, finds itself alone.
TEST(CopyLockTest, OfTwoCopiesAskingAtOnceExactlyOneIsAlone) {
  TempDir dir;
  constexpr int kRounds = 300;
  int both_alone = 0, neither_alone = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    Copy a(dir.path.string(), gate);
    Copy b(dir.path.string(), gate);
    ASSERT_EQ(a.answer(), 'R');
    ASSERT_EQ(b.answer(), 'R');
    close(gate[0]);
    close(gate[1]);  // both read the end of the gate at once
    const char first = a.answer(), second = b.answer();
    a.end();
    b.end();
    ASSERT_TRUE((first == '0' || first == '1') && (second == '0' || second == '1'))
        << "round " << round << ": answers " << first << second;
    if (first == '0' && second == '0') ++both_alone;
    if (first == '1' && second == '1') ++neither_alone;
  }
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin);
  EXPECT_EQ(both_alone, 0) << "rounds in which both copies would run";
  EXPECT_EQ(neither_alone, 0) << "rounds in which no copy would run";
  std::printf("%d rounds in %.1f s\n", kRounds, seconds.count());
}

// A copy that asked counts as running whatever it does next, so a copy with an
// argument that runs beside the first is seen after the first has died.
TEST(CopyLockTest, EveryCopyThatAskedCountsUntilItDies) {
  TempDir dir;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  close(gate[1]);  // no waiting
  Copy first(dir.path.string(), gate);
  ASSERT_EQ(first.answer(), 'R');
  EXPECT_EQ(first.answer(), '0');
  Copy beside(dir.path.string(), gate);
  ASSERT_EQ(beside.answer(), 'R');
  EXPECT_EQ(beside.answer(), '1');
  first.end();
  Copy later(dir.path.string(), gate);
  ASSERT_EQ(later.answer(), 'R');
  EXPECT_EQ(later.answer(), '1') << "the copy that runs beside the first was not counted";
  later.end();
  beside.end();
  Copy last(dir.path.string(), gate);
  ASSERT_EQ(last.answer(), 'R');
  EXPECT_EQ(last.answer(), '0') << "a dead copy still counts";
  last.end();
  close(gate[0]);
}

// A FIFO in the lock file's place neither hangs a copy nor serves as the lock:
// the copies meet at the lock of last resort.
TEST(CopyLockTest, ALockFileThatIsNotARegularFileIsPassedBy) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path / ".kiosk.lock").c_str(), 0666), 0);
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  close(gate[1]);
  Copy first(dir.path.string(), gate);
  EXPECT_EQ(first.answer(), 'R');
  EXPECT_EQ(first.answer(), '0');
  Copy second(dir.path.string(), gate);
  EXPECT_EQ(second.answer(), 'R');
  EXPECT_EQ(second.answer(), '1');
  first.end();
  second.end();
  close(gate[0]);
  fs::remove(QtSystem::fallback_lock_file(dir.path.string()));
}

}  // namespace
}  // namespace kiosk
