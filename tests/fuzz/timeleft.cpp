// The saved remaining time in timeleft.txt, through the simulated platform's
// files: any content reads as the number a plain decimal parse finds in its
// first item, or fails; and any number written as the kiosk writes it reads
// back as itself with nothing after it.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/item_file.h"
#include "platform/sim/sim.h"
#include "tests/fuzz/checks.h"

using namespace kiosk;
using kiosk::fuzz::require;

namespace {

// The first item as a decimal number of 32 bits: after blanks and line ends,
// up to a blank, comma or line end; an optional sign and digits only.
std::optional<int32_t> first_number(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::nullopt;
  const size_t end = std::min(text.find_first_of(" \t\r\n,", begin), text.size());
  std::string item = text.substr(begin, end - begin);
  if (item.starts_with('+')) {
    item.erase(0, 1);
    if (item.starts_with('-')) return std::nullopt;
  }
  int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
  if (ec != std::errc{} || ptr != item.data() + item.size()) return std::nullopt;
  return value;
}

std::optional<int32_t> read_saved(sim::SimPlatform& sim) {
  try {
    return ItemFile(sim.platform().files.read_whole(sim.path("timeleft.txt"))).read_int32();
  } catch (const PlatformError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sim::SimPlatform sim;
  const std::string content(reinterpret_cast<const char*>(data), size);
  sim.put_file("timeleft.txt", content);
  require(read_saved(sim) == first_number(content), "the saved time is the first number");

  // The input's first bytes as a remaining time, saved as the countdown saves it.
  int32_t remaining = 0;
  if (size > 0) std::memcpy(&remaining, data, std::min(size, sizeof remaining));
  sim.platform().files.replace(sim.path("timeleft.txt"), written_number(remaining) + "\r\n");
  require(read_saved(sim) == remaining, "a saved time reads back as itself");
  ItemFile saved(sim.file("timeleft.txt").content);
  saved.read_int32();
  require(saved.at_end(), "nothing follows the saved time");
  sim.journal.clear();  // the write's record, which would otherwise pile up run after run
  return 0;
}
