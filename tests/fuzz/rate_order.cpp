// Ordering and reducing raw rows: whatever rows the table holds, after
// order_rates and reduce_rates it keeps exactly one row per start time, each
// a row it was given, in ascending order; row 0 is never written.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "session/rates.h"
#include "tests/fuzz/checks.h"

using namespace kiosk;
using kiosk::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<RatePeriod> given;
  const int count = input.ConsumeIntegralInRange<int>(0, RateTable::kMaxRows);
  for (int i = 0; i < count; ++i) {
    RatePeriod row;
    // Repeated start times are what reducing is about: take an earlier one often.
    if (!given.empty() && input.ConsumeBool())
      row.start_time = given[input.ConsumeIntegralInRange<size_t>(0, given.size() - 1)].start_time;
    else
      row.start_time = start_text(input.ConsumeRandomLengthString(8));
    row.first_rate = input.ConsumeIntegral<int16_t>();
    row.threshold = input.ConsumeIntegral<int16_t>();
    row.second_rate = input.ConsumeIntegral<int16_t>();
    given.push_back(row);
  }
  const std::string probe = input.ConsumeRandomLengthString(8);

  RateTable table;
  table.set_rows(given);
  table.order_rates();
  table.reduce_rates();

  std::set<std::array<char, 8>> starts;
  for (const RatePeriod& row : given) starts.insert(row.start_time);
  require(table.rate_count() == static_cast<int>(starts.size()), "one row per start time");
  for (int i = 1; i <= table.rate_count(); ++i) {
    const RatePeriod& kept = table.rates(i);
    require(std::any_of(given.begin(), given.end(),
                        [&](const RatePeriod& row) { return fuzz::same_row(row, kept); }),
            "every row kept is a row given");
  }
  fuzz::check_lookups(table, probe);
  return 0;
}
