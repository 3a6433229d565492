/*
 * Counts the dollar bytes in a serial read for ba_port_OnComm, which buys their seconds.
 */
#include "session/bill_decoding.h"

#include <algorithm>

namespace kiosk {

namespace {
bool is_dollar(unsigned char byte) { return byte >= 0xF8 && byte <= 0xFE; }
}  // namespace

int32_t count_dollars(std::string_view bytes) {
  // Cast first: a signed char would hold these bytes as negative values and match nothing.
  return static_cast<int32_t>(std::count_if(
      bytes.begin(), bytes.end(), [](char c) { return is_dollar(static_cast<unsigned char>(c)); }));
}

}  // namespace kiosk
