// The bill-acceptor simulator itself, and the kiosk when the acceptor's
// device goes away and comes back.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "tests/e2e/fixture.h"

namespace e2e {
namespace {

// Every byte that waits on `fd` (opened non-blocking).
std::string drain(int fd) {
  // Reads in 256-byte chunks until read returns 0 or less; on a non-blocking descriptor that is
  // either an empty queue (EAGAIN), end of file or an error, so the result is empty when nothing
  // waits.
  std::string out;
  char buffer[256];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// Reads until `count` bytes came or the deadline passed.
std::string receive(int fd, size_t count) {
  std::string out;
  // Polls drain every 10 ms and stops once at least `count` bytes arrived; on timeout the shorter
  // string is returned, and more than `count` bytes can come back if they arrived together.
  wait_until(
      [&] {
        out += drain(fd);
        return out.size() >= count;
      },
      kDeadline, 10ms);
  return out;
}

// Each test gets its own temporary directory holding the link path COM2, so no test sees another's
// device or a leftover link.
class BillAcceptorTool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/bill-acceptor.XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, which is why the directory name is read back from
    // `pattern` afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    link_ = dir_ + "/COM2";
  }
  void TearDown() override {
    // The simulator is ended first because ending it removes its link; rmdir succeeds only on an
    // empty directory.
    acceptor_.reset();
    unlink(link_.c_str());
    rmdir(dir_.c_str());
  }
  Acceptor& acceptor() {
    // Started lazily so a test can first put a stale link or a file at `link_`; the constructor
    // throws when it refuses the path.
    if (!acceptor_) acceptor_ = std::make_unique<Acceptor>(KIOSK_BUILD_DIR, link_, "E2E_TOOL=1");
    return *acceptor_;
  }
  // O_NONBLOCK lets drain return at once on an empty line, and O_NOCTTY keeps the terminal from
  // becoming the test's controlling terminal.
  int open_line() { return open(link_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }

  std::string dir_, link_;
  std::unique_ptr<Acceptor> acceptor_;
};

TEST_F(BillAcceptorTool, DeliversEveryByteUnchangedWhileTheLineIsOpen) {
  acceptor();
  int fd = open_line();
  ASSERT_GE(fd, 0) << "the link does not lead to a device";
  // Control characters pass untouched: no line editing, signals or flow control.
  EXPECT_EQ(acceptor().command("bytes F8 00 FE 0D 0A 03 11 13 7F 41").rfind("sent 10 ", 0), 0u);
  EXPECT_EQ(receive(fd, 10), std::string("\xF8\x00\xFE\x0D\x0A\x03\x11\x13\x7F\x41", 10));
  EXPECT_EQ(acceptor().command("dollars 3").rfind("sent 3 ", 0), 0u);
  EXPECT_EQ(receive(fd, 3), "\xF8\xF8\xF8");

  // Like a real serial line, what comes while no port is open is lost.
  close(fd);
  EXPECT_EQ(acceptor().command("dollars 2"), "lost 2");
  fd = open_line();
  ASSERT_GE(fd, 0);
  // Gives any stray byte time to arrive, so the empty drain below shows the two dollars were
  // really dropped.
  sleep_for(100ms);
  EXPECT_EQ(drain(fd), "");
  close(fd);
}

TEST_F(BillAcceptorTool, HangupRemovesTheDeviceAndReconnectBringsANewOne) {
  acceptor();
  int fd = open_line();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(acceptor().command("hangup"), "gone");
  EXPECT_FALSE(file_exists(link_));
  char byte = 0;
  // errno is cleared so that only this read's outcome is judged; a hung-up line must report end of
  // file or an error other than EAGAIN.
  errno = 0;
  EXPECT_LE(read(fd, &byte, 1), 0);
  EXPECT_NE(errno, EAGAIN) << "the open line does not see the hangup";
  close(fd);
  EXPECT_EQ(acceptor().command("dollars 1"), "lost 1");

  std::string answer = acceptor().command("reconnect");
  EXPECT_EQ(answer, "ready " + acceptor().device());
  fd = open_line();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(acceptor().command("dollars 1").rfind("sent 1 ", 0), 0u);
  EXPECT_EQ(receive(fd, 1), "\xF8");
  close(fd);

  // Ending the simulator removes its link.
  acceptor_.reset();
  EXPECT_FALSE(file_exists(link_));
}

TEST_F(BillAcceptorTool, ReplacesAStaleLinkButNeverAFile) {
  // A symlink into a pseudo-terminal that does not exist stands for a link left by a simulator
  // that died.
  ASSERT_EQ(symlink("/dev/pts/does-not-exist", link_.c_str()), 0);
  acceptor();
  int fd = open_line();
  EXPECT_GE(fd, 0) << "the stale link was not replaced";
  if (fd >= 0) close(fd);
  acceptor_.reset();

  // A regular file at the link path must make the constructor throw and keep its content.
  write_file(link_, "operator's notes");
  EXPECT_THROW(acceptor(), std::runtime_error);
  EXPECT_EQ(read_file(link_), "operator's notes");
}

// An operator at the demo reads --help to learn how to insert bills by hand.
TEST_F(BillAcceptorTool, HelpListsTheCommandsAndWhatItCreatesWithoutCreatingIt) {
  const std::string tool = std::string(KIOSK_BUILD_DIR) + "/bill_acceptor";
  for (const char* ask : {"--help", "-h"}) {
    SCOPED_TRACE(ask);
    // Starts at -1 so a capture that never sets the status fails the check.
    int status = -1;
    std::string err;
    std::string help = capture({tool, link_, ask}, &status, &err);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "");
    for (const char* word : {"usage:", "dollars N", "bytes ", "sleep S", "hangup", "reconnect",
                             "quit", "pseudo-terminal", "LINK", "--send"})
      EXPECT_NE(help.find(word), std::string::npos) << "help does not mention " << word;
    EXPECT_FALSE(file_exists(link_)) << "asking for help made the link";
  }
}

TEST_F(BillAcceptorTool, AWrongCommandLineGetsTheUsageOnStderrAndStatusTwo) {
  const std::string tool = std::string(KIOSK_BUILD_DIR) + "/bill_acceptor";
  // Each line lacks the link, names an unknown option, gives --send without its argument, or names
  // a second link.
  const std::vector<std::vector<std::string>> lines = {{tool},
                                                       {tool, "--bogus"},
                                                       {tool, link_, "--bogus"},
                                                       {tool, link_, "--send"},
                                                       {tool, link_, "second-link"}};
  for (const std::vector<std::string>& line : lines) {
    SCOPED_TRACE(line.back());
    int status = -1;
    std::string err;
    EXPECT_EQ(capture(line, &status, &err), "");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err.rfind("usage: ", 0), 0u) << err;
    EXPECT_NE(err.find("--help"), std::string::npos) << err;
    EXPECT_FALSE(file_exists(link_));
  }
}

using AcceptorLineTest = KioskTest;

TEST_F(AcceptorLineTest, DevicePulledAndBackWhileWaitingTheNextBillCounts) {
  kiosk().write("pail.ini", rate_table(5, 30));
  kiosk().write("timeleft.txt", " 0 \r\n");
  // Created first so the kiosk finds COM2 when it starts.
  kiosk().acceptor();  // on the line before the kiosk looks for COM2
  pid_t pid = kiosk().start();
  ASSERT_TRUE(wait_helpers(1));
  ASSERT_TRUE(kiosk().wait_port_open(pid, kDeadline));

  EXPECT_EQ(kiosk().acceptor().command("hangup"), "gone");
  // Leaves the kiosk time to see the hangup before the CPU use is measured.
  sleep_for(1s);
  // While the device is gone the kiosk must not spin on the dead line.
  double before = cpu_seconds(pid);
  sleep_for(3s);
  double used = cpu_seconds(pid) - before;
  ASSERT_TRUE(is_alive(pid)) << "the kiosk died with its device";
  EXPECT_LT(used, 0.3) << "CPU seconds used in 3 s without the device";
  // No bill has come, so no session and no timer window.
  EXPECT_FALSE(timer_window());

  EXPECT_EQ(kiosk().acceptor().command("reconnect").rfind("ready ", 0), 0u);
  ASSERT_TRUE(kiosk().wait_port_open(pid, kDeadline)) << "the kiosk did not take the device back";
  ASSERT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1 ", 0), 0u);
  EXPECT_TRUE(wait_until([&] { return timer_window().has_value(); }, kDeadline))
      << "the bill after the reconnect started no session";
  std::vector<std::string> log = crlf_lines(kiosk().read("log.txt"));
  ASSERT_FALSE(log.empty());
  // The first log line must record the dollar count and the received byte in hex.
  EXPECT_TRUE(matches(log.front(), kLogPrefix + "Dollars inserted: 1  F8 ")) << log.front();
}

}  // namespace
}  // namespace e2e
