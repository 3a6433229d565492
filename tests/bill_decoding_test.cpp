// The bill acceptor's bytes decoded into dollars.

#include "session/bill_decoding.h"

#include <gtest/gtest.h>

#include <string>

namespace kiosk {
namespace {

TEST(BillDecoding, CountsTheDollarsOfABatch) {
  struct Case {
    std::string bytes;
    int32_t dollars;
  };
  const Case cases[] = {
      {"", 0},
      {"A", 0},
      {"\xF7\xFF", 0},  // the neighbours of the dollar bytes
      {"\x80\x7F\xF0", 0},
      {"\xF8", 1},
      {"\xFE", 1},
      {std::string("\xF8\x00\xFE", 3), 2},  // a zero byte neither ends nor breaks the batch
      {std::string(32, '\xF8'), 32},        // a full receive queue
      {"\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(count_dollars(c.bytes), c.dollars) << c.bytes.size();
}

}  // namespace
}  // namespace kiosk
