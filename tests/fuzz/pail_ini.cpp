// pail.ini, read from the simulated platform's files into the rate table:
// the table is sorted with unique start times whatever the file holds, the
// lookup finds the period that holds a time, and a table written back in the
// item-file form reads back as itself.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/errors.h"
#include "platform/item_file.h"
#include "platform/sim/sim.h"
#include "session/rates.h"
#include "tests/fuzz/checks.h"

using namespace kiosk;
using kiosk::fuzz::require;

namespace {

// The table as an operator would write it, quoting start times.
std::string written_table(const RateTable& table) {
  std::string out = written_number(table.min_seconds()) + "\r\n";
  for (int i = 1; i <= table.rate_count(); ++i) {
    const RatePeriod& row = table.rates(i);
    out += "\"" + std::string(row.start_time.data(), 8) + "\"," + written_number(row.first_rate) +
           "," + written_number(row.threshold) + "," + written_number(row.second_rate) + "\r\n";
  }
  return out;
}

bool same_rows(const RateTable& a, const RateTable& b) {
  if (a.rate_count() != b.rate_count() || a.min_seconds() != b.min_seconds()) return false;
  for (int i = 1; i <= a.rate_count(); ++i)
    if (!fuzz::same_row(a.rates(i), b.rates(i))) return false;
  return true;
}

RateTable load(sim::SimPlatform& sim, const std::string& content) {
  sim.put_file("pail.ini", content);
  RateTable table;
  table.load_rates(sim.platform().files, sim.path("pail.ini"));
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sim::SimPlatform sim;
  const std::string content(reinterpret_cast<const char*>(data), size);
  const RateTable table = load(sim, content);
  require(table.read_failure().empty(), "an existing pail.ini is read");

  // min_seconds is the file's first item when that is a number, else stays 0.
  int32_t first = 0;
  try {
    first = ItemFile(content).read_int32();
  } catch (const PlatformError&) {
  }
  require(table.min_seconds() == first, "min_seconds is the first item");

  fuzz::check_lookups(table, content.substr(0, 8));

  // A quote inside a start time cannot be written back in quotes.
  for (int i = 1; i <= table.rate_count(); ++i)
    for (char c : table.rates(i).start_time)
      if (c == '"') return 0;
  require(same_rows(load(sim, written_table(table)), table), "a written table reads back");
  return 0;
}
