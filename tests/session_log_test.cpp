// log.txt as the session cycle and the bill handler write it, in virtual time.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "tests/scenario.h"

namespace kiosk {
namespace {

struct Kiosk : Scenario {
  explicit Kiosk(const std::string& pail_ini) {
    sim.put_file("pail.ini", pail_ini);
    sim.set_wall_clock({1998, 3, 14, 15, 25, 0});
  }
  void save_time(const std::string& content, const DateTime& changed) {
    sim.put_file("timeleft.txt", content, kHidden | kReadOnly);
    sim.file("timeleft.txt").changed = changed;
  }
  std::string log() { return sim.has_file("log.txt") ? sim.file("log.txt").content : ""; }
};

TEST(SessionLog, WorkedLines) {
  Kiosk k("180\r\n00:00:00,120,10,120\r\n");
  // Short date M/D/YY and long time h:mm:ss AM/PM: the simulated platform's
  // regional settings.
  k.save_time(" 0 \r\n", {1998, 3, 14, 14, 41, 7});
  k.sim.serial_at(58000, std::string(5, '\xF8'));           // 15:25:58, 600 seconds
  k.sim.serial_at(302000, std::string("\xF8\x00\xFE", 3));  // 15:30:02, 240 seconds
  k.run_session();
  EXPECT_EQ(k.log(),
            "03-14-1998    15:25:58      Dollars inserted: 5  F8F8F8F8F8 \r\n"
            "03-14-1998    15:25:58      Session started (Previous session ended: 3/14/98 "
            "2:41:07 PMwith 600 seconds remaining)\r\n"
            "03-14-1998    15:30:02      Dollars inserted: 2  F80FE \r\n"
            "03-14-1998    15:39:58      Session Ended\r\n");
}

TEST(SessionLog, BatchRecordsShowEveryByteInHexadecimal) {
  struct Case {
    std::string bytes;
    const char* event_part;
  };
  const Case cases[] = {
      {"A", "Dollars inserted: 0  41 "},
      {"\xF7\xFF", "Dollars inserted: 0  F7FF "},
      {std::string("\x00\x0A\x10", 3), "Dollars inserted: 0  0A10 "},
      {"\xF8\xFE", "Dollars inserted: 2  F8FE "},
  };
  for (const Case& c : cases) {
    // No rate table: dollars buy nothing and the cycle goes on waiting.
    Kiosk k("180\r\n");
    k.expect_diagnostic("pail.ini holds no rate period");
    k.sim.serial_at(3000, c.bytes);
    k.run_until(5000);
    EXPECT_EQ(k.log(), "03-14-1998    15:25:03      " + std::string(c.event_part) + "\r\n");
  }
}

TEST(SessionLog, ResumedSessionWithoutBills) {
  // Saved at exactly midnight: the date stands alone; a saved value below
  // zero is written with its minus sign right after "with".
  Kiosk k("60\r\n");
  k.expect_diagnostic("pail.ini holds no rate period");
  k.save_time("-5 \r\n", {1998, 3, 14, 0, 0, 0});
  k.run_session();
  EXPECT_EQ(k.log(),
            "03-14-1998    15:25:00      Session started (Previous session ended: "
            "3/14/98with-5 seconds remaining)\r\n"
            "03-14-1998    15:26:00      Session Ended\r\n");
}

TEST(SessionLog, NoSavedTimeFileLeavesOutTheStartRecord) {
  Kiosk k("180\r\n00:00:00,200,10,200\r\n");
  k.sim.serial_at(1000, "\xF8");
  k.run_session();
  EXPECT_EQ(k.log(),
            "03-14-1998    15:25:01      Dollars inserted: 1  F8 \r\n"
            "03-14-1998    15:28:21      Session Ended\r\n");
}

TEST(SessionLog, EachRecordIsOneAppendSoAFailureLosesItWhole) {
  Kiosk k("180\r\n");
  k.expect_diagnostic("pail.ini holds no rate period");
  k.sim.serial_at(1000, "\xF8\x41\x42");
  k.sim.serial_at(3000, "\x43");
  k.sim.fail(sim::Op::append, "log.txt", 1);  // the first record
  k.expect_diagnostic("log.txt cannot be written");
  k.expect_diagnostic("resolved: log.txt");
  k.run_until(4000);
  // A kill between two writes of one record would leave half a line; a
  // failed write loses the record, never a part of it.
  EXPECT_EQ(k.log(), "03-14-1998    15:25:03      Dollars inserted: 0  43 \r\n");
  EXPECT_EQ(k.count("append " + k.sim.path("log.txt")), 1);
  EXPECT_EQ(k.forms["pail"].control("dollars").caption(), "1");  // counted all the same
}

TEST(SessionLog, AnUnwritableLogIsToldOnceAndClearedWhenItWorks) {
  Kiosk k("180\r\n00:00:00,0,100,0\r\n");
  for (const int64_t at : {1000, 2000, 3000, 5000}) k.sim.serial_at(at, "\x41");
  k.sim.fail(sim::Op::append, "log.txt", 3);
  k.expect_diagnostic("log.txt cannot be written");
  k.expect_diagnostic("resolved: log.txt");
  k.run_until(6000);
  EXPECT_EQ(k.log(), "03-14-1998    15:25:05      Dollars inserted: 0  41 \r\n");
  ASSERT_EQ(k.sim.diagnostics.size(), 2u);
  EXPECT_EQ(k.sim.diagnostics[0].rfind("log.txt cannot be written (simulated failure", 0), 0u)
      << k.sim.diagnostics[0];
  EXPECT_EQ(k.sim.diagnostics[1], "resolved: log.txt");
}

TEST(SessionLog, ALineTornByAKillIsEndedBeforeTheFirstRecord) {
  struct Case {
    std::optional<std::string> log;  // as the killed copy left it
    std::string kept;                // what precedes the first new record
  };
  const std::string line = "03-14-1998    15:00:00      Session Ended\r\n";
  const Case cases[] = {
      {"03-14-1998    15:00:00      Dollars inserted: 2  F8",
       "03-14-1998    15:00:00      "
       "Dollars inserted: 2  F8\r\n"},
      {line.substr(0, line.size() - 1), line},  // the line feed was lost
      {line, line},
      {"", ""},
      {std::nullopt, ""},
  };
  for (const Case& c : cases) {
    Kiosk k("180\r\n");
    k.expect_diagnostic("pail.ini holds no rate period");
    if (c.log) k.sim.put_file("log.txt", *c.log);
    k.sim.serial_at(3000, "\x41");
    k.run_until(4000);
    EXPECT_EQ(k.log(), c.kept + "03-14-1998    15:25:03      Dollars inserted: 0  41 \r\n")
        << c.kept;
  }
}

}  // namespace
}  // namespace kiosk
