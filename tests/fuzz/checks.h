#pragma once
// What the fuzz targets assert: a failed check prints what broke and aborts,
// which libFuzzer reports as a crash with the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "session/rates.h"

namespace kiosk::fuzz {

inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// Start times order by byte value, as memcmp orders them.
inline int order(const std::array<char, 8>& a, const std::array<char, 8>& b) {
  return std::memcmp(a.data(), b.data(), a.size());
}

inline bool same_row(const RatePeriod& a, const RatePeriod& b) {
  return a.start_time == b.start_time && a.first_rate == b.first_rate &&
         a.threshold == b.threshold && a.second_rate == b.second_rate;
}

// Rows 1..rate_count strictly ascending (sorted, no start time twice), row 0
// never written, and the lookup finds for `time` the row whose period holds it.
inline void check_table(const RateTable& table, const std::string& time) {
  const int count = table.rate_count();
  require(count >= 0 && count <= RateTable::kMaxRows, "rate_count within 0..24");
  require(same_row(table.rates(0), RatePeriod{}), "row 0 is never written");
  for (int i = 1; i < count; ++i)
    require(order(table.rates(i).start_time, table.rates(i + 1).start_time) < 0,
            "rows strictly ascending by start time");

  const std::array<char, 8> now = start_text(time);
  const int row = table.period_in_force(time);
  if (count == 0) {
    require(row == 0, "an empty table has no row in force");
    return;
  }
  require(row >= 1 && row <= count, "the row in force is a row of the table");
  if (order(now, table.rates(1).start_time) < 0) {
    require(row == count, "before the first start time the last row runs on");
  } else {
    require(order(table.rates(row).start_time, now) <= 0, "the row in force has started");
    require(row == count || order(now, table.rates(row + 1).start_time) < 0,
            "the next row has not started");
  }
}

// Every row's own start time finds that row, and so do the probes.
inline void check_lookups(const RateTable& table, const std::string& probe) {
  for (int i = 1; i <= table.rate_count(); ++i) {
    const std::string start(table.rates(i).start_time.data(), 8);
    check_table(table, start);
    require(table.period_in_force(start) == i, "a row's start time finds that row");
  }
  for (const char* time : {"00:00:00", "12:00:00", "23:59:59", ""}) check_table(table, time);
  check_table(table, probe);
}

}  // namespace kiosk::fuzz
