#pragma once
// The rate table: how many seconds a dollar buys at each time of day, read
// from pail.ini at the start of every cycle.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/services.h"

namespace kiosk {

struct RatePeriod {
  std::array<char, 8> start_time{};  // compared as text, by character code
  int16_t first_rate = 0;
  int16_t threshold = 0;
  int16_t second_rate = 0;
};

// A text as a start time: padded with blanks on the right, or cut, to 8 characters.
std::array<char, 8> start_text(const std::string& text);

// The rows are numbered 1..rate_count(); row 0 is never written, so it is the
// period in force of an empty table, with its rates 0.
class RateTable {
 public:
  static constexpr int16_t kMaxRows = 24;
  // The least session when pail.ini gives 0 for min_seconds.
  static constexpr int32_t kDefaultMinSeconds = 180;

  // Reads `path` (pail.ini) under the skipping rule, then orders and reduces.
  // A missing or unreadable file reads as an empty one: `min_seconds` keeps
  // its value and the table is empty. Rows after the 24th are not read.
  void load_rates(Files& files, const std::string& path);
  void order_rates();
  void reduce_rates();
  // The row in force at a time of day given as 8 characters "HH:MM:SS".
  int16_t period_in_force(const std::string& time_of_day) const;

  // Row `row`, 0..kMaxRows; rows above rate_count() keep what an earlier load
  // left in them.
  const RatePeriod& rates(int16_t row) const { return rates_.at(row); }
  int16_t rate_count() const { return rate_count_; }
  int32_t min_seconds() const { return min_seconds_; }
  // The least session: min_seconds, or kDefaultMinSeconds where it is 0.
  int32_t least_session() const { return min_seconds_ == 0 ? kDefaultMinSeconds : min_seconds_; }
  // Makes min_seconds the least session, which then stands until a load
  // reads another.
  void apply_default_min_seconds() { min_seconds_ = least_session(); }
  // Why the last load could not read pail.ini; empty when it could.
  const std::string& read_failure() const { return read_failure_; }

  // Puts `rows` into rows 1..n as they are, unordered, as a load reads them
  // before order_rates and reduce_rates; the rows above stay as they are.
  void set_rows(const std::vector<RatePeriod>& rows);

 private:
  std::array<RatePeriod, kMaxRows + 1> rates_{};
  int16_t rate_count_ = 0;
  RatePeriod swap_rate{};  // order_rates exchanges two rows through it
  int32_t min_seconds_ = 0;
  std::string read_failure_;
};

}  // namespace kiosk
