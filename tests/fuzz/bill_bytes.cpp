// The bill acceptor's bytes through the whole bill handler on the simulated
// platform: the input is cut into batches that arrive 100 ms apart, the
// first starting a session. Whatever the bytes, every batch leaves one log
// record with its own dollars and bytes, and the timer window counts every
// dollar of the run.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/windows.h"
#include "platform/sim/sim.h"
#include "session/bill_decoding.h"
#include "tests/fuzz/checks.h"

using namespace kiosk;
using kiosk::fuzz::require;

namespace {

// Each batch is a length byte (1 to 32, as the acceptor's queue holds at
// most 32) followed by that many bytes.
std::vector<std::string> batches_of(const uint8_t* data, size_t size) {
  std::vector<std::string> batches;
  size_t at = 0;
  while (at < size && batches.size() < 20) {
    const size_t length = std::min<size_t>(data[at] % 32 + 1, size - at - 1);
    ++at;
    if (length == 0) break;
    batches.emplace_back(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }
  return batches;
}

// The record's text for a batch, as the log writes it.
std::string record_of(const std::string& batch) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "Dollars inserted: " + std::to_string(count_dollars(batch)) + "  ";
  for (const char c : batch) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 16) text += digits[byte / 16];
    text += digits[byte % 16];
  }
  return text + " \r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> batches = batches_of(data, size);
  if (batches.empty()) return 0;

  sim::SimPlatform sim;
  Forms forms{sim.platform()};
  add_windows(forms);
  sim.put_file("pail.ini", "180\r\n00:00:00,60,5,90\r\n");
  int64_t dollars = 0;
  for (size_t i = 0; i < batches.size(); ++i) {
    sim.serial_at(1000 + 100 * static_cast<int64_t>(i), batches[i]);
    dollars += count_dollars(batches[i]);
  }
  sim.stop_at(1000 + 100 * static_cast<int64_t>(batches.size()) + 50);
  sim.run(forms);

  const std::string log = sim.has_file("log.txt") ? sim.file("log.txt").content : "";
  size_t from = 0;
  for (const std::string& batch : batches) {
    const size_t found = log.find(record_of(batch), from);
    require(found != std::string::npos, "every batch has its record, in order");
    from = found + 1;
  }
  if (dollars > 0)
    require(forms["pail"].control("dollars").caption() == std::to_string(dollars),
            "the timer window counts every dollar");
  return 0;
}
