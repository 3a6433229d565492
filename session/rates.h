#pragma once
// The rate table: how many seconds a dollar buys at each time of day, read
// from pail.ini at the start of every cycle.

#include <array>
#include <cstdint>
#include <string>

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

struct RateTable {
  static constexpr int16_t kMaxRows = 24;

  std::array<RatePeriod, kMaxRows + 1> rates{};  // rows 1..rate_count; row 0 is never written
  int16_t rate_count = 0;
  RatePeriod swap_rate{};
  int32_t min_seconds = 0;
  // Why the last load could not read pail.ini; empty when it could.
  std::string read_failure;

  // Reads `path` (pail.ini) under the skipping rule, then orders and reduces.
  // A missing or unreadable file reads as an empty one: `min_seconds` keeps
  // its value and the table is empty. Rows after the 24th are not read.
  void load_rates(Files& files, const std::string& path);
  void order_rates();
  void reduce_rates();
  // The row in force at a time of day given as 8 characters "HH:MM:SS".
  int16_t period_in_force(const std::string& time_of_day) const;
};

}  // namespace kiosk
