// FIFOs in the places of the kiosk's files, as a prankster with access to the
// program directory could leave them: the kiosk neither hangs nor stops
// counting bills.

#include <sys/stat.h>

#include "tests/e2e/fixture.h"

namespace e2e {
namespace {

using SpecialFilesTest = KioskTest;

void make_fifo(Kiosk& kiosk, const std::string& name) {
  ASSERT_EQ(mkfifo(kiosk.path(name).c_str(), 0666), 0) << name;
}

TEST_F(SpecialFilesTest, AFifoAsTheRateTableOrTheLockFileHangsNothing) {
  make_fifo(kiosk(), "pail.ini");
  make_fifo(kiosk(), ".kiosk.lock");
  kiosk().acceptor();
  const pid_t pid = kiosk().start();
  ASSERT_TRUE(wait_helpers(1)) << "hung before its helpers";
  EXPECT_TRUE(kiosk().wait_port_open(pid, kDeadline)) << "hung before the port opened";
  // The lock of last resort still keeps a second copy out.
  const pid_t second = kiosk().start();
  EXPECT_EQ(kiosk().exit_status(second, kDeadline), 0);
}

TEST_F(SpecialFilesTest, FifosAsTheSavedTimeLogAndCleanUpListLeaveSessionsRunning) {
  kiosk().write("pail.ini", rate_table(3, 3));
  for (const char* name : {"timeleft.txt", "log.txt", "programs.txt"}) make_fifo(kiosk(), name);
  kiosk().acceptor();
  const pid_t pid = kiosk().start();
  ASSERT_TRUE(kiosk().wait_port_open(pid, kDeadline)) << "hung before the port opened";
  ASSERT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1", 0), 0u);
  ASSERT_TRUE(wait_until([&] { return timer_window().has_value(); }, kDeadline))
      << "the bill started no session";
  // The session's end writes the saved time and the log and reads the list.
  ASSERT_TRUE(wait_until([&] { return !timer_window().has_value(); }, kDeadline))
      << "the session never ended";
  EXPECT_TRUE(wait_until([&] { return kiosk().read("keys.txt").find('y') != std::string::npos; },
                         kDeadline))
      << "the session's clean-up did not get to its keystroke";
  EXPECT_TRUE(is_alive(pid));
  struct stat st {};
  ASSERT_EQ(stat(kiosk().path("timeleft.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

}  // namespace
}  // namespace e2e
