// Program start: one copy per directory unless an argument is given, the
// helper programs, and the fresh copy that takes over when the timer window
// is unloaded.

#include <signal.h>
#include <unistd.h>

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
  // The three helpers, once each, in order, without arguments.
  ASSERT_TRUE(wait_start_lines(kHelpers)) << "the first copy did not start its helpers";

  pid_t second = kiosk().start();
  std::optional<int> status = kiosk().exit_status(second, kDeadline);
  ASSERT_TRUE(status.has_value()) << "a second copy with an empty command line kept running";
  EXPECT_EQ(*status, 0);
  // Whatever the refused copy had started would show by now.
  sleep_for(1s);
  EXPECT_EQ(kiosk().start_lines(), kHelpers) << "the refused copy started programs";
  EXPECT_EQ(kiosk().running_copies(), std::vector<pid_t>{first})
      << "the refused copy left a copy running (a self-restart?)";
  EXPECT_TRUE(is_alive(first));

  // Any argument lets a copy run beside the first; it starts its own helpers.
  pid_t third = kiosk().start({"again"});
  std::vector<std::string> twice = kHelpers;
  twice.insert(twice.end(), kHelpers.begin(), kHelpers.end());
  ASSERT_TRUE(wait_start_lines(twice)) << "a copy with an argument did not run";
  EXPECT_TRUE(is_alive(first));
  EXPECT_TRUE(is_alive(third));
  EXPECT_EQ(kiosk().running_copies().size(), 2u);
}

TEST_F(StartupTest, TerminatedWhileWaitingAFreshCopyTakesOver) {
  kiosk().write("pail.ini", rate_table(5, 10));
  pid_t first = kiosk().start();
  ASSERT_TRUE(wait_helpers(1));
  ASSERT_EQ(kill(first, SIGTERM), 0);

  std::optional<int> status = kiosk().exit_status(first, kDeadline);
  ASSERT_TRUE(status.has_value()) << "SIGTERM did not end the kiosk";
  EXPECT_EQ(*status, 0);
  std::optional<pid_t> fresh;
  ASSERT_TRUE(
      wait_until([&] { return (fresh = fresh_copy(kiosk(), {first})).has_value(); }, kDeadline))
      << "no fresh copy with \"doitagain\"";
  // The fresh copy is a whole kiosk: it starts its helpers anew and waits.
  ASSERT_TRUE(wait_helpers(2));
  EXPECT_EQ(kiosk().running_copies(), std::vector<pid_t>{*fresh});
}

// The timer window has no close box: a close request, from the window
// manager or any program, is refused and the session goes on.
TEST_F(StartupTest, CloseRequestOnTheTimerWindowLeavesItRunningWithItsSession) {
  const pid_t first = start_with_a_dollar(rate_table(5, 30));
  if (HasFailure()) return;
  std::optional<Window> timer;
  ASSERT_TRUE(wait_until([&] { return (timer = timer_window()).has_value(); }, kDeadline));

  // By id: the caption changes every second.
  ASSERT_TRUE(kiosk().screen().close_window(timer->id)) << "no window " << timer->id;

  // Long enough for the countdown to change the caption a few times.
  sleep_for(3s);
  EXPECT_TRUE(is_alive(first));
  EXPECT_EQ(kiosk().running_copies(), std::vector<pid_t>{first}) << "a fresh copy started";
  std::optional<Window> still = timer_window();
  ASSERT_TRUE(still.has_value()) << "the timer window went away";
  EXPECT_EQ(still->id, timer->id);
  EXPECT_NE(still->title, timer->title) << "the countdown stopped";
  EXPECT_EQ(kiosk().count_starts("tasgrove.exe"), 1u);
  EXPECT_EQ(kiosk().count_starts("pembril.exe"), 1u);
}

// A failure that no handler skips reaches the operator: on stderr and in a
// message that stays on screen until it is closed; then the program ends
// with a failure status. Here the fresh copy cannot be started.
TEST_F(StartupTest, AFailedSelfRestartIsShownUntilClosedAndEndsWithFailure) {
  kiosk().write("pail.ini", rate_table(5, 10));
  pid_t first = kiosk().start();
  ASSERT_TRUE(wait_helpers(1));
  ASSERT_EQ(unlink(kiosk().path("TWtime32.exe").c_str()), 0);
  ASSERT_EQ(kill(first, SIGTERM), 0);

  const std::string message = "The kiosk stopped: cannot start " + kiosk().path("TWtime32.exe") +
                              ": No such file or directory";
  std::optional<Window> box;
  ASSERT_TRUE(wait_until(
      [&] { return (box = first_viewable(kiosk().screen().windows(), "Kiosk")).has_value(); },
      kDeadline))
      << "no message on screen";
  EXPECT_NE(kiosk().read("kiosk.out").find(message + "\n"), std::string::npos);
  EXPECT_TRUE(box->above) << "the message may hide behind other windows";
  sleep_for(1s);
  EXPECT_TRUE(is_alive(first)) << "the program ended before the message could be read";

  ASSERT_TRUE(kiosk().screen().close_window(box->id));
  std::optional<int> status = kiosk().exit_status(first, kDeadline);
  ASSERT_TRUE(status.has_value()) << "closing the message did not end the program";
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(kiosk().count_starts("pembril.exe"), 1u);
}

}  // namespace
}  // namespace e2e
