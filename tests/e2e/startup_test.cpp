// Program start: one copy per directory unless an argument is given, the
// helper programs, and the fresh copy that takes over when the timer window
// is unloaded.

#include <signal.h>

#include <algorithm>

#include "tests/e2e/fixture.h"

namespace e2e {
namespace {

const std::vector<std::string> kHelpers{"vorlund.exe", "quessin.exe", "pembril.exe"};

// A fresh copy running "doitagain" beside the ones already known.
std::optional<pid_t> fresh_copy(Kiosk& kiosk, const std::vector<pid_t>& known) {
  for (pid_t pid : kiosk.running_copies()) {
    if (std::find(known.begin(), known.end(), pid) != known.end()) continue;
    std::vector<std::string> args = command_line(pid);
    if (args.size() == 2 && args[1] == "doitagain") return pid;
  }
  return std::nullopt;
}

using StartupTest = KioskTest;

TEST_F(StartupTest, OneCopyPerDirectoryUnlessAnArgumentIsGiven) {
  kiosk().write("pail.ini", rate_table(5, 10));
  pid_t first = kiosk().start();
  ASSERT_TRUE(wait_helpers(1)) << "the first copy started no helpers";
  sleep_for(1s);
  // The three helpers, once each, in order, without arguments.
  EXPECT_EQ(kiosk().start_lines(), kHelpers);

  pid_t second = kiosk().start();
  std::optional<int> status = kiosk().exit_status(second, 10s);
  ASSERT_TRUE(status.has_value()) << "a second copy with an empty command line kept running";
  EXPECT_EQ(*status, 0);
  sleep_for(1s);
  EXPECT_EQ(kiosk().start_lines(), kHelpers) << "the refused copy started programs";
  EXPECT_EQ(kiosk().running_copies(), std::vector<pid_t>{first})
      << "the refused copy left a copy running (a self-restart?)";
  EXPECT_TRUE(is_alive(first));

  // Any argument lets a copy run beside the first; it starts its own helpers.
  pid_t third = kiosk().start({"again"});
  ASSERT_TRUE(wait_helpers(2)) << "a copy with an argument did not run";
  sleep_for(1s);
  std::vector<std::string> twice = kHelpers;
  twice.insert(twice.end(), kHelpers.begin(), kHelpers.end());
  EXPECT_EQ(kiosk().start_lines(), twice);
  EXPECT_TRUE(is_alive(first));
  EXPECT_TRUE(is_alive(third));
  EXPECT_EQ(kiosk().running_copies().size(), 2u);
}

TEST_F(StartupTest, TerminatedWhileWaitingAFreshCopyTakesOver) {
  kiosk().write("pail.ini", rate_table(5, 10));
  pid_t first = kiosk().start();
  ASSERT_TRUE(wait_helpers(1));
  ASSERT_EQ(kill(first, SIGTERM), 0);

  EXPECT_TRUE(kiosk().exit_status(first, 10s).has_value()) << "SIGTERM did not end the kiosk";
  std::optional<pid_t> fresh;
  ASSERT_TRUE(wait_until([&] { return (fresh = fresh_copy(kiosk(), {first})).has_value(); }, 10s))
      << "no fresh copy with \"doitagain\"";
  // The fresh copy is a whole kiosk: it starts its helpers anew and waits.
  ASSERT_TRUE(wait_helpers(2));
  EXPECT_EQ(kiosk().running_copies(), std::vector<pid_t>{*fresh});
}

TEST_F(StartupTest, CloseRequestOnTheTimerWindowStartsAFreshCopy) {
  kiosk().write("pail.ini", rate_table(5, 30));
  kiosk().write("timeleft.txt", " 0 \r\n");
  kiosk().acceptor();  // on the line before the kiosk looks for COM2
  pid_t first = kiosk().start();
  ASSERT_TRUE(wait_helpers(1));
  ASSERT_TRUE(kiosk().wait_port_open(first, 10s));
  ASSERT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1", 0), 0u);
  ASSERT_TRUE(wait_until([&] { return timer_window().has_value(); }, 10s));

  std::string title = timer_window()->title;
  ASSERT_TRUE(kiosk().screen().close(title)) << "no window titled " << title;

  EXPECT_TRUE(kiosk().exit_status(first, 10s).has_value()) << "the close request did not end it";
  std::optional<pid_t> fresh;
  EXPECT_TRUE(wait_until([&] { return (fresh = fresh_copy(kiosk(), {first})).has_value(); }, 10s))
      << "no fresh copy with \"doitagain\"";
  EXPECT_TRUE(wait_helpers(2));
}

}  // namespace
}  // namespace e2e
