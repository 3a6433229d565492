// Two copies of the kiosk started at the same moment with empty command
// lines, as a duplicated autostart entry does: exactly one of them runs.

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "tests/e2e/fixture.h"

namespace e2e {
namespace {

using CopiesTest = KioskTest;

TEST_F(CopiesTest, TwoCopiesStartedTogetherLeaveExactlyOne) {
  kiosk().write("pail.ini", rate_table(5, 10));
  constexpr int kRounds = 50;
  const auto begin = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const size_t helpers_before = kiosk().count_starts("pembril.exe");
    const pid_t copies[2] = {kiosk().start(), kiosk().start()};
    auto ended = [&](pid_t pid) {
      return kiosk().exit_status(pid, std::chrono::milliseconds(0)).has_value();
    };
    // Settled: both ended, or one ended and the other got past the test and
    // started its helpers.
    ASSERT_TRUE(wait_until(
        [&] {
          const int count = ended(copies[0]) + ended(copies[1]);
          return count == 2 || (count == 1 && kiosk().count_starts("pembril.exe") > helpers_before);
        },
        kDeadline))
        << "neither copy ended";
    const pid_t survivor = ended(copies[0]) ? copies[1] : copies[0];
    const pid_t refused = survivor == copies[0] ? copies[1] : copies[0];
    ASSERT_FALSE(ended(survivor)) << "both copies ended: no kiosk is left";
    EXPECT_EQ(kiosk().exit_status(refused, std::chrono::milliseconds(0)), 0);
    EXPECT_EQ(kiosk().running_copies(), std::vector<pid_t>{survivor});
    EXPECT_EQ(kiosk().count_starts("pembril.exe"), helpers_before + 1);
    kiosk().kill_all();
  }
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin);
  std::printf("%d rounds in %.1f s\n", kRounds, seconds.count());
}

}  // namespace
}  // namespace e2e
