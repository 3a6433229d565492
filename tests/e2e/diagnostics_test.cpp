// What the operator reads on the kiosk's stderr: one "kiosk: " line when a
// setup mistake is first met, not one per cycle or per second, and nothing
// at all when the setup is sound.

#include <sstream>

#include "tests/e2e/fixture.h"

namespace e2e {
namespace {

// The operator's lines among everything the kiosk wrote.
std::vector<std::string> diagnostics(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("kiosk: ", 0) == 0) lines.push_back(line);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "\n  " + line;
  return out;
}

struct Case {
  const char* name;
  std::optional<std::string> pail_ini;  // nullopt: no file
  bool acceptor;                        // else COM2 names nothing and /dev/ttyS1 is absent
  bool bill;                            // a bill in the second cycle starts a session
  std::vector<std::string> expected;    // patterns of the lines, in order
};

class DiagnosticsTest : public KioskTest {
 protected:
  // Two cycles of the kiosk's loop: a saved session resumed at the start
  // ("doitagain" resumes it as saved, without the least session length),
  // its end, and the wait for a bill after it; then a few seconds more, in
  // which a diagnostic said per second would show.
  void run_two_cycles(const Case& c) {
    if (c.pail_ini) kiosk().write("pail.ini", *c.pail_ini);
    kiosk().write("timeleft.txt", " 3 \r\n");
    if (c.acceptor) kiosk().acceptor();
    pid_t pid = kiosk().start({"doitagain"});
    ASSERT_TRUE(wait_helpers(1));
    ASSERT_TRUE(wait_until([&] { return timer_window().has_value(); }, kDeadline))
        << "the saved session did not resume";
    ASSERT_TRUE(wait_until(
        [&] { return kiosk().read("log.txt").find("Session Ended") != std::string::npos; },
        kDeadline))
        << "the resumed session did not end";
    if (c.bill) {
      // The next cycle opens the port again and a bill starts a session.
      ASSERT_TRUE(kiosk().wait_port_open(pid, kDeadline));
      ASSERT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1", 0), 0u);
      ASSERT_TRUE(wait_until([&] { return kiosk().count_starts("tasgrove.exe") == 2; }, kDeadline))
          << "the bill started no session";
    }
    sleep_for(4s);
    EXPECT_TRUE(is_alive(pid));
  }

  void check(const Case& c) {
    SCOPED_TRACE(c.name);
    run_two_cycles(c);
    const std::vector<std::string> lines = diagnostics(kiosk().read("kiosk.out"));
    ASSERT_EQ(lines.size(), c.expected.size()) << joined(lines);
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(matches(lines[i], c.expected[i])) << lines[i];
    // Never in the customer's log: it holds its own records only.
    for (const std::string& record : crlf_lines(kiosk().read("log.txt")))
      EXPECT_TRUE(
          matches(record, kLogPrefix + "(Session started .*|Session Ended|Dollars inserted:.*)"))
          << record;
  }
};

TEST_F(DiagnosticsTest, ASoundSetupSaysNothing) {
  check({"sound", rate_table(5, 10), true, true, {}});
}

TEST_F(DiagnosticsTest, AnUnusableRateTableIsToldOnceOverCycles) {
  check({"empty pail.ini", "", true, false, {"kiosk: pail.ini holds no rate period.*"}});
}

TEST_F(DiagnosticsTest, AMissingRateTableIsToldOnceOverCycles) {
  check({"no pail.ini", std::nullopt, true, false, {"kiosk: pail.ini cannot be read.*"}});
}

TEST_F(DiagnosticsTest, AMissingAcceptorIsToldOnceOverCycles) {
  check({"no acceptor", rate_table(5, 10), false, false, {"kiosk: .*/dev/ttyS1.*"}});
}

}  // namespace
}  // namespace e2e
