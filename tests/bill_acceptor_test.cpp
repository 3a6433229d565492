// The bill acceptor's handler, fed bytes on the simulated serial line.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/scenario.h"

namespace kiosk {
namespace {

struct Kiosk : Scenario {
  explicit Kiosk(const std::string& pail_ini) { sim.put_file("pail.ini", pail_ini); }
  std::string dollars() { return forms["pail"].control("dollars").caption(); }
  std::string time_left() { return forms["pail"].control("time_left").caption(); }
  std::string saved_time() { return sim.file("timeleft.txt").content; }
  int64_t at(const std::string& entry) const {
    for (const sim::WindowOp& op : sim.window_ops)
      if (op.op + " " + op.form == entry) return op.at_ms;
    return -1;
  }
  int log_lines() {
    if (!sim.has_file("log.txt")) return 0;
    const std::string& log = sim.file("log.txt").content;
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }
  int64_t session_length() const { return sim.keys.at(0).first - at("shown pail"); }
};

const std::string kDollar = "\xF8";

TEST(BillAcceptor, OpensThePortWithRtsAndDtrRaised) {
  Kiosk k("180\r\n");
  k.expect_diagnostic("pail.ini holds no rate period");
  k.run_until(1000);
  const auto& j = k.sim.journal;
  const auto rts = std::find(j.begin(), j.end(), "serial rts on");
  ASSERT_NE(rts, j.end());
  EXPECT_EQ(*(rts + 1), "serial dtr on");
  EXPECT_EQ(*(rts + 2), "serial open");
  EXPECT_TRUE(k.sim.serial_rts());
  EXPECT_TRUE(k.sim.serial_dtr());
}

TEST(BillAcceptor, SixDollarsAcrossTheThresholdInOneBatchOrSeveral) {
  // First rate 60 up to the fifth dollar, 90 beyond: 390 seconds.
  const std::vector<std::vector<int>> splits = {{6}, {1, 5}, {5, 1}, {3, 3}, {1, 1, 1, 1, 1, 1}};
  for (const auto& split : splits) {
    Kiosk k("180\r\n00:00:00,60,5,90\r\n");
    for (int n : split) k.sim.serial_at(1000, std::string(n, '\xF8'));
    std::string counted;
    k.sim.at(1001, [&] { counted = k.dollars(); });
    k.run_session();
    EXPECT_EQ(counted, "6");
    EXPECT_EQ(k.session_length(), 390000) << split.size() << " batches";
    // A batch record each, and the session's end (no saved-time file, no start record).
    EXPECT_EQ(k.log_lines(), static_cast<int>(split.size()) + 1);
  }
  // Batches of different runs during a session each add their own dollars.
  Kiosk k("180\r\n00:00:00,60,5,90\r\n");
  k.sim.serial_at(1000, std::string(4, '\xF8'));    // 240 seconds
  k.sim.serial_at(100000, std::string(2, '\xF8'));  // the fifth at 60, the sixth at 90
  k.run_session();
  EXPECT_EQ(k.session_length(), 390000);
}

TEST(BillAcceptor, TheDollarCountStartsAgainAtEveryCycle) {
  // One dollar at the first rate, the others at the second: every session's
  // first dollar buys 60 seconds, however many the sessions before it took.
  Kiosk k("180\r\n00:00:00,60,1,600\r\n");
  k.sim.serial_at(1000, kDollar);    // a session of 180 seconds, ending at 181 s
  k.sim.serial_at(200000, kDollar);  // the next cycle's first dollar
  k.run_until(200500);
  EXPECT_EQ(k.count("shown pail"), 2);
  EXPECT_EQ(k.dollars(), "1");
  // Bought at the first rate, and saved raised to the least session length.
  EXPECT_NE(k.sim.file("log.txt").content.find("with 60 seconds remaining)"), std::string::npos);
  EXPECT_EQ(k.saved_time(), " 180 \r\n");
}

TEST(BillAcceptor, AFirstBillReadInTwoRunsStartsTheSessionWithTheFirstRunAlone) {
  // The wait notices the first run's 60 seconds, raised to 180; the second
  // run's dollar then lengthens the running session.
  Kiosk k("180\r\n00:00:00,60,100,60\r\n");
  k.sim.put_file("timeleft.txt", " 0 \r\n");
  k.sim.serial_at(1000, kDollar);
  k.sim.serial_at(1500, kDollar);
  k.run_until(2500);
  EXPECT_EQ(k.at("shown pail"), 1000);
  EXPECT_EQ(k.time_left(), "00:03:59");
  // Batch, session start with the seconds of the first run, batch.
  EXPECT_NE(k.sim.file("log.txt").content.find("with 60 seconds remaining)"), std::string::npos);
  EXPECT_EQ(k.log_lines(), 3);
}

TEST(BillAcceptor, ThresholdZeroOrBelowPricesEveryDollarAtTheSecondRate) {
  for (const char* threshold : {"0", "-3"}) {
    Kiosk k(std::string("60\r\n00:00:00,60,") + threshold + ",90\r\n");
    k.sim.serial_at(1000, kDollar + kDollar);
    k.run_session();
    EXPECT_EQ(k.session_length(), 180000) << threshold;
  }
}

TEST(BillAcceptor, PricesByTheRowInForceAtTheEvent) {
  for (const auto& [at_ms, length_ms] : {std::pair{1000, 120000}, std::pair{2000, 1200000}}) {
    Kiosk k("60\r\n00:00:00,60,100,60\r\n10:00:02,600,100,600\r\n");
    k.sim.serial_at(at_ms, std::string(2, '\xF8'));  // at 10:00:01 or 10:00:02
    k.run_session();
    EXPECT_EQ(k.session_length(), length_ms) << at_ms;
  }
}

TEST(BillAcceptor, AZeroRateCountsTheDollarButTheWaitGoesOn) {
  Kiosk k("180\r\n00:00:00,0,100,0\r\n");
  k.sim.serial_at(1000, kDollar);
  k.run_until(5000);
  EXPECT_EQ(k.dollars(), "1");
  // Nothing bought: nothing to save, and the attract screen stays.
  EXPECT_FALSE(k.sim.has_file("timeleft.txt"));
  EXPECT_TRUE(k.visible("screen1"));
  EXPECT_EQ(k.count("shown pail"), 0);
  EXPECT_EQ(k.log_lines(), 1);

  // An empty table prices every dollar by row 0: nothing is bought.
  Kiosk empty("180\r\n");
  empty.expect_diagnostic("pail.ini holds no rate period");
  empty.sim.serial_at(1000, kDollar + kDollar);
  empty.run_until(5000);
  EXPECT_EQ(empty.dollars(), "2");
  EXPECT_FALSE(empty.sim.has_file("timeleft.txt"));
  EXPECT_TRUE(empty.visible("screen1"));
  EXPECT_EQ(empty.count("shown pail"), 0);
}

TEST(BillAcceptor, ANegativeRateTakesSecondsOff) {
  Kiosk k("60\r\n00:00:00,-100,1,-100\r\n");
  k.sim.put_file("timeleft.txt", " 300 \r\n");
  k.sim.serial_at(10500, kDollar);
  k.run_session();
  EXPECT_EQ(k.session_length(), 200000);
}

TEST(BillAcceptor, OnlyBytes248To254AreDollars) {
  Kiosk k("60\r\n00:00:00,60,100,60\r\n");
  k.sim.serial_at(1000, "\xF7\xFF");
  k.sim.serial_at(2000, "\xF7\xF8\xFE\xFF");
  k.run_until(3500);
  EXPECT_EQ(k.dollars(), "2");
  EXPECT_EQ(k.at("shown pail"), 2000);
  EXPECT_EQ(k.time_left(), "00:01:59");
}

TEST(BillAcceptor, OtherEventsReadNothing) {
  Kiosk k("180\r\n00:00:00,60,100,60\r\n");
  k.sim.at(1000, [&] { k.sim.serial_arrive_now(kDollar); });
  k.sim.comm_event_at(1000, 1008);  // a fault: the waiting byte stays
  k.sim.comm_event_at(1000, 3);
  k.run_until(1500);
  EXPECT_EQ(k.dollars(), "0");
  EXPECT_EQ(k.log_lines(), 0);
  Kiosk later("180\r\n00:00:00,60,100,60\r\n");
  later.sim.at(1000, [&] { later.sim.serial_arrive_now(kDollar); });
  later.sim.comm_event_at(1000, 1008);
  later.sim.serial_at(2000, kDollar);  // the next receive event reads both
  later.run_until(2500);
  EXPECT_EQ(later.dollars(), "2");
  EXPECT_EQ(later.log_lines(), 1);
}

TEST(BillAcceptor, ADollarHidesNoBills) {
  // 15 seconds with min_seconds 10: warn from the first pass, no_bills at 9.
  Kiosk k("10\r\n00:00:00,30,100,30\r\n");
  k.sim.put_file("timeleft.txt", " 15 \r\n");
  bool no_bills_before = false, no_bills_after = true, warn_after_next_pass = false;
  k.sim.at(7500, [&] { no_bills_before = k.visible("no_bills"); });
  k.sim.serial_at(7600, kDollar);
  k.sim.at(7700, [&] { no_bills_after = k.visible("no_bills"); });
  k.sim.at(8001, [&] { warn_after_next_pass = k.visible("warn"); });  // 37 seconds left
  k.run_until(9000);
  EXPECT_TRUE(no_bills_before);
  EXPECT_FALSE(no_bills_after);
  EXPECT_TRUE(warn_after_next_pass);
  EXPECT_EQ(k.time_left(), "00:00:36");
}

TEST(BillAcceptor, NoBillIsCountedWhileThePortIsClosed) {
  Kiosk k("60\r\n00:00:00,60,100,60\r\n");
  k.sim.put_file("timeleft.txt", " 60 \r\n");
  k.sim.fail(sim::Op::serial_open, "", 1);  // the first turn's port stays closed
  k.sim.serial_at(30000, kDollar);
  k.run_session();
  EXPECT_EQ(k.session_length(), 60000);
  EXPECT_EQ(k.dollars(), "0");
  // Opening failed and was skipped; the session ran all the same.
  EXPECT_EQ(k.count("serial open"), 1);  // the next turn's
}

TEST(BillAcceptor, AnOverflowingDollarIsSkippedButCounted) {
  // The end of the session lies near the top of the 32-bit range.
  Kiosk k("60\r\n00:00:00,30000,100,30000\r\n");
  k.sim.put_file("timeleft.txt", " 2147440000 \r\n");  // end_time 2147476000
  k.sim.serial_at(1500, kDollar);                      // 2147506000 would overflow
  // 2147439999 seconds left at 10:00:01 are 596511 hours, 6 minutes and 39
  // seconds: the hours show their last two digits.
  std::string before;
  k.sim.at(1400, [&] { before = k.time_left(); });
  k.run_until(2500);
  EXPECT_EQ(before, "11:06:39");
  EXPECT_EQ(k.time_left(), "11:06:38") << "the end stays where it was";
  EXPECT_TRUE(k.sim.keys.empty());
  EXPECT_EQ(k.dollars(), "1");
  EXPECT_EQ(k.log_lines(), 2);  // session start and the batch
}

}  // namespace
}  // namespace kiosk
