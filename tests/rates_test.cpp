#include "session/rates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim.h"

namespace kiosk {
namespace {

std::string text_of(const std::array<char, 8>& start) { return std::string(start.data(), 8); }

class RatesTest : public ::testing::Test {
 protected:
  // Loads pail.ini with this content; nullptr removes the file.
  void load(const char* content) {
    if (content)
      sim.put_file("pail.ini", content);
    else
      sim.files.erase(sim.path("pail.ini"));
    table.load_rates(sim.platform().files, sim.path("pail.ini"));
  }
  // Puts rows 1..n straight into the table; `first_rate` tells them apart.
  void set_rows(const std::vector<std::pair<std::string, int16_t>>& rows) {
    std::vector<RatePeriod> periods;
    for (const auto& [start, id] : rows) periods.push_back({start_text(start), id, 0, 0});
    table.set_rows(periods);
  }
  std::vector<std::string> starts() const {
    std::vector<std::string> out;
    for (int i = 1; i <= table.rate_count(); ++i) out.push_back(text_of(table.rates(i).start_time));
    return out;
  }
  std::vector<int> ids() const {
    std::vector<int> out;
    for (int i = 1; i <= table.rate_count(); ++i) out.push_back(table.rates(i).first_rate);
    return out;
  }

  sim::SimPlatform sim;
  RateTable table;
};

TEST_F(RatesTest, LoadsAndOrdersByStartTime) {
  load("0\r\n18:00:00,4,5,6\r\n06:00:00,2,5,6\r\n00:00:00,1,5,6\r\n12:00:00,3,5,6\r\n");
  EXPECT_EQ(table.min_seconds(), 0);
  EXPECT_EQ(starts(), (std::vector<std::string>{"00:00:00", "06:00:00", "12:00:00", "18:00:00"}));
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(table.rates(4).threshold, 5);
  EXPECT_EQ(table.rates(4).second_rate, 6);

  // Ascending rows keep their order, up to the full 24; a row may span lines.
  std::string ascending = "180\r\n";
  for (int h = 0; h < 24; ++h)
    ascending += (h < 10 ? "0" : "") + std::to_string(h) + ":00:00\r\n" + std::to_string(h + 1) +
                 ",1\r\n1\r\n";
  load(ascending.c_str());
  EXPECT_EQ(table.min_seconds(), 180);
  ASSERT_EQ(table.rate_count(), 24);
  for (int i = 1; i <= 24; ++i) EXPECT_EQ(table.rates(i).first_rate, i);
}

TEST_F(RatesTest, EqualStartTimesKeepTheRowTheExchangeSortLeavesLast) {
  // A=1, B=2, C=3, in the two file orders.
  set_rows({{"10:00:00", 1}, {"10:00:00", 2}, {"09:00:00", 3}});
  table.order_rates();
  EXPECT_EQ(ids(), (std::vector<int>{3, 2, 1}));
  table.reduce_rates();
  EXPECT_EQ(ids(), (std::vector<int>{3, 1}));

  set_rows({{"10:00:00", 1}, {"09:00:00", 3}, {"10:00:00", 2}});
  table.order_rates();
  EXPECT_EQ(ids(), (std::vector<int>{3, 1, 2}));
  table.reduce_rates();
  EXPECT_EQ(ids(), (std::vector<int>{3, 2}));

  // load_rates runs both.
  load("180\r\n10:00:00,1,0,0\r\n10:00:00,2,0,0\r\n09:00:00,3,0,0\r\n");
  EXPECT_EQ(ids(), (std::vector<int>{3, 1}));
  load("180\r\n10:00:00,1,0,0\r\n09:00:00,3,0,0\r\n10:00:00,2,0,0\r\n");
  EXPECT_EQ(ids(), (std::vector<int>{3, 2}));
}

TEST_F(RatesTest, ReducesEveryGroupOfEqualStartTimes) {
  set_rows({{"06:00:00", 1}, {"18:00:00", 2}, {"18:00:00", 3}});
  table.reduce_rates();
  EXPECT_EQ(ids(), (std::vector<int>{1, 3}));
  // The row that stood last stays behind above the count.
  EXPECT_EQ(table.rates(3).first_rate, 3);

  set_rows({{"07:00:00", 1}, {"07:00:00", 2}, {"07:00:00", 3}});
  table.reduce_rates();
  EXPECT_EQ(ids(), (std::vector<int>{3}));

  set_rows({{"01:00:00", 1}, {"01:00:00", 2}, {"02:00:00", 3}, {"03:00:00", 4}, {"03:00:00", 5}});
  table.reduce_rates();
  EXPECT_EQ(ids(), (std::vector<int>{2, 3, 5}));
}

TEST_F(RatesTest, PeriodInForce) {
  load("180\r\n18:00:00,2,0,0\r\n06:00:00,1,0,0\r\n");
  const std::pair<const char*, int> cases[] = {
      {"00:00:00", 2}, {"05:59:59", 2}, {"06:00:00", 1},
      {"17:59:59", 1}, {"18:00:00", 2}, {"23:59:59", 2},
  };
  for (const auto& [time, row] : cases) EXPECT_EQ(table.period_in_force(time), row) << time;

  load("180\r\n12:00:00,1,0,0\r\n");  // one row: always in force
  for (const char* time : {"00:00:00", "11:59:59", "12:00:00", "23:59:59"})
    EXPECT_EQ(table.period_in_force(time), 1) << time;
}

TEST_F(RatesTest, StartTimesCompareAsTextByCharacterCode) {
  // "09:30" is padded with blanks, and the blank orders before the colon.
  load("180\r\n10:00:00,2,0,0\r\n09:30,1,0,0\r\n");
  EXPECT_EQ(starts(), (std::vector<std::string>{"09:30   ", "10:00:00"}));
  EXPECT_EQ(table.period_in_force("09:29:59"), 2);
  EXPECT_EQ(table.period_in_force("09:30:00"), 1);

  // Both spellings stay; the short one orders first and is never in force.
  load("180\r\n09:30:00,2,0,0\r\n09:30,1,0,0\r\n");
  EXPECT_EQ(ids(), (std::vector<int>{1, 2}));
  EXPECT_EQ(table.period_in_force("09:30:00"), 2);
  EXPECT_EQ(table.period_in_force("09:29:59"), 2);

  // One-digit hours compare by their characters: "9:00:00" orders after every
  // time of day, "1:00:00" between 19:59:59 and 20:00:00.
  load("180\r\n9:00:00,3,0,0\r\n06:00:00,1,0,0\r\n1:00:00,2,0,0\r\n");
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(table.period_in_force("05:59:59"), 3);
  EXPECT_EQ(table.period_in_force("19:59:59"), 1);
  EXPECT_EQ(table.period_in_force("20:00:00"), 2);
  EXPECT_EQ(table.period_in_force("23:59:59"), 2);

  // A longer start text keeps its first 8 characters.
  load("180\r\n06:00:00 and later,1,0,0\r\n06:00:00,2,0,0\r\n");
  EXPECT_EQ(ids(), (std::vector<int>{2}));
}

TEST_F(RatesTest, EmptyOrMissingFileGivesAnEmptyTable) {
  load("240\r\n");
  EXPECT_EQ(table.min_seconds(), 240);
  EXPECT_EQ(table.rate_count(), 0);
  for (const char* time : {"00:00:00", "12:00:00", "23:59:59"})
    EXPECT_EQ(table.period_in_force(time), 0);
  EXPECT_EQ(table.rates(0).first_rate, 0);
  EXPECT_EQ(table.rates(0).second_rate, 0);

  load("60\r\n06:00:00,5,5,5\r\n");
  load(nullptr);
  EXPECT_EQ(table.min_seconds(), 60);  // kept from the last file
  EXPECT_EQ(table.rate_count(), 0);
  EXPECT_EQ(table.period_in_force("12:00:00"), 0);

  load("");  // no item at all
  EXPECT_EQ(table.min_seconds(), 60);
  EXPECT_EQ(table.rate_count(), 0);

  sim.put_file("pail.ini", "30\r\n06:00:00,5,5,5\r\n");
  sim.fail(sim::Op::read, "pail.ini", 1);
  table.load_rates(sim.platform().files, sim.path("pail.ini"));
  EXPECT_EQ(table.min_seconds(), 60);
  EXPECT_EQ(table.rate_count(), 0);
}

TEST_F(RatesTest, RowsBeyondTheTwentyFourthAreNotRead) {
  std::string many = "180\r\n";
  for (int i = 30; i >= 1; --i)
    many += "10:" + std::to_string(10 + i) + ":00," + std::to_string(i) + ",0,0\r\n";
  load(many.c_str());
  ASSERT_EQ(table.rate_count(), 24);
  // The first 24 rows of the file, i = 30 down to 7, in order.
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(table.rates(r).first_rate, r + 6);
}

TEST_F(RatesTest, ARowThatFailsPartWayStillCounts) {
  load("180\r\n06:00:00,11,12,13\r\n07:00:00,21,22,23\r\n");
  // The second row lacks its last item; a trailing empty line adds no row.
  load("180\r\n08:00:00,31,32,33\r\n09:00:00,41,42\r\n\r\n");
  ASSERT_EQ(table.rate_count(), 2);
  EXPECT_EQ(text_of(table.rates(2).start_time), "09:00:00");
  EXPECT_EQ(table.rates(2).first_rate, 41);
  EXPECT_EQ(table.rates(2).threshold, 42);
  EXPECT_EQ(table.rates(2).second_rate, 23);  // left from the earlier load

  // A non-number ends its row's reading and is used up; the next row begins
  // at the item after it, and loading ends.
  load("180\r\n06:00:00,abc,5,90\r\n12:00:00,60,5,90\r\n");
  // Here: "abc" fails row 1; "5" then begins row 2, "60" row 3.
  EXPECT_EQ(starts(), (std::vector<std::string>{"06:00:00", "5       ", "60      "}));
}

}  // namespace
}  // namespace kiosk
