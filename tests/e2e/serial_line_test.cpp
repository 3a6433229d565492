// The bill acceptor's port as an operator meets it: a device that is not
// there yet when the kiosk starts.

#include <unistd.h>

#include "tests/e2e/fixture.h"

namespace e2e {
namespace {

size_t count_lines_with(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

using SerialLineTest = KioskTest;

TEST_F(SerialLineTest, AnAdaptorPluggedInAfterTheStartTakesBills) {
  kiosk().write("pail.ini", rate_table(5, 30));
  kiosk().write("timeleft.txt", " 0 \r\n");
  // COM2 names an adaptor that is not plugged in yet (a /dev/serial/by-id link).
  ASSERT_EQ(symlink(kiosk().path("adaptor").c_str(), kiosk().path("COM2").c_str()), 0);
  pid_t pid = kiosk().start();
  ASSERT_TRUE(wait_helpers(1));
  const std::string told = "the bill acceptor's serial port " + kiosk().path("COM2") +
                           " cannot be opened: No such file or directory";
  ASSERT_TRUE(wait_until([&] { return kiosk().read("kiosk.out").find(told) != std::string::npos; },
                         kDeadline))
      << kiosk().read("kiosk.out");
  sleep_for(2500ms);
  EXPECT_EQ(count_lines_with(kiosk().read("kiosk.out"), told), 1u) << "told once, not every second";

  kiosk().acceptor();  // plugged in: the link now leads to a device
  ASSERT_TRUE(kiosk().wait_port_open(pid, kDeadline)) << "the kiosk never opened the new device";
  ASSERT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1 ", 0), 0u);
  EXPECT_TRUE(wait_until([&] { return timer_window().has_value(); }, kDeadline))
      << "the bill after the device appeared started no session";
  std::vector<std::string> log = crlf_lines(kiosk().read("log.txt"));
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(matches(log.front(), kLogPrefix + "Dollars inserted: 1  F8 ")) << log.front();
  EXPECT_EQ(count_lines_with(kiosk().read("kiosk.out"), "resolved: bill acceptor port"), 1u);
  EXPECT_EQ(kiosk().read("log.txt").find("serial port"), std::string::npos)
      << "diagnostics belong on stderr, not in the customer's log";
}

}  // namespace
}  // namespace e2e
