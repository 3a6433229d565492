#pragma once
// The fixture of the end-to-end tests: a fresh program directory per test,
// skipped without an X display, and a report of what the kiosk left behind
// when a test fails.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <regex>
#include <string>

#include "tests/e2e/harness.h"

namespace e2e {

using namespace std::chrono_literals;

// How long a test waits for what it expects. Waits end as soon as the thing
// happens; the limit only has to hold on a slow, loaded machine.
inline constexpr std::chrono::seconds kDeadline{30};

// One dollar buys `seconds` at every time of day; sessions last at least
// `min_seconds`.
inline std::string rate_table(int min_seconds, int seconds) {
  return std::to_string(min_seconds) + "\r\n\"00:00:00\"," + std::to_string(seconds) + ",100," +
         std::to_string(seconds) + "\r\n";
}

// The first columns of every log record: date, time and their print zones.
inline const std::string kLogPrefix = R"(\d\d-\d\d-\d{4}    \d\d:\d\d:\d\d      )";

inline bool matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

// The timer window's caption while a session counts.
inline const std::string kCaption = R"(Time Left \d\d:\d\d:\d\d)";

// The seconds that a caption of that form shows.
inline int caption_seconds(const std::string& caption) {
  return std::stoi(caption.substr(10, 2)) * 3600 + std::stoi(caption.substr(13, 2)) * 60 +
         std::stoi(caption.substr(16, 2));
}

class KioskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) {
      GTEST_SKIP() << "DISPLAY is not set: the end-to-end tests need an X display; "
                      "run them under scripts/with-x.sh";
    }
    kiosk_ = std::make_unique<Kiosk>(Build{KIOSK_EXE, KIOSK_BUILD_DIR});
  }

  void TearDown() override {
    if (kiosk_ && HasFailure()) {
      const char* tmp = std::getenv("TMPDIR");
      std::string png = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/kiosk-e2e-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
      kiosk_->screen().shoot(png);
      std::cerr << kiosk_->report() << "screenshot: " << png << "\n";
    }
    kiosk_.reset();
  }

  Kiosk& kiosk() { return *kiosk_; }

  // Waits until the helpers of a program start were started `copies` times.
  bool wait_helpers(size_t copies) {
    return wait_until([&] { return kiosk().count_starts("pembril.exe") >= copies; }, kDeadline);
  }

  // Waits until the helper starts recorded so far are exactly `lines`.
  bool wait_start_lines(const std::vector<std::string>& lines) {
    return wait_until([&] { return kiosk().start_lines() == lines; }, kDeadline);
  }

  // Starts the kiosk with no saved time and the rate table `pail_ini`, and
  // pays a dollar once it waits on its port. The first copy's pid.
  pid_t start_with_a_dollar(const std::string& pail_ini) {
    kiosk().write("pail.ini", pail_ini);
    kiosk().write("timeleft.txt", " 0 \r\n");
    kiosk().acceptor();  // on the line before the kiosk looks for COM2
    const pid_t first = kiosk().start();
    EXPECT_TRUE(wait_helpers(1));
    EXPECT_TRUE(kiosk().wait_port_open(first, kDeadline)) << "the port was not opened";
    EXPECT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1", 0), 0u);
    return first;
  }

  // The viewable timer window, if any.
  std::optional<Window> timer_window() {
    return first_viewable(kiosk().screen().windows(), "Time Left");
  }

 private:
  std::unique_ptr<Kiosk> kiosk_;
};

}  // namespace e2e
