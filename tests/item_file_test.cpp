/*
 * Tests for ItemFile, the reader of comma- and line-separated items, and for written_number, whose
 * output it must read back; each test builds a reader over a literal text and reads items in
 * order, since every read moves on past the item it consumed.
 */
#include "platform/item_file.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/errors.h"

namespace kiosk {
namespace {

// The two extremes of int32_t prove no digit is lost, and at_end after the trailing line end shows
// nothing is left over.
TEST(ItemFile, WrittenNumberReadsBackAndEndsTheFile) {
  for (int32_t n :
       {0, 419, -5, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
    ItemFile file(written_number(n) + "\r\n");
    EXPECT_EQ(file.read_int32(), n);
    EXPECT_TRUE(file.at_end()) << n;
  }
}

// Non-negative numbers get a leading blank where the sign would stand; every number ends with a
// blank.
TEST(ItemFile, WrittenNumberForm) {
  EXPECT_EQ(written_number(419), " 419 ");
  EXPECT_EQ(written_number(0), " 0 ");
  EXPECT_EQ(written_number(-5), "-5 ");
  EXPECT_EQ(written_number(std::numeric_limits<int32_t>::min()), "-2147483648 ");
}

// "120,\r10" shows a comma then a line end still separate only one item, while "\r\n," leaves an
// empty item.
TEST(ItemFile, RowsAcrossCommasAndLineEnds) {
  // One row per line, a row spread over lines, every kind of line end.
  ItemFile file("180\r\n06:00:00,60,5,90\r\n18:00:00\n120,\r10\r\n, 45");
  EXPECT_EQ(file.read_int32(), 180);
  EXPECT_EQ(file.read_text(), "06:00:00");
  EXPECT_EQ(file.read_int16(), 60);
  EXPECT_EQ(file.read_int16(), 5);
  EXPECT_EQ(file.read_int16(), 90);
  EXPECT_EQ(file.read_text(), "18:00:00");
  EXPECT_EQ(file.read_int16(), 120);
  EXPECT_EQ(file.read_int16(), 10);
  EXPECT_FALSE(file.at_end());
  EXPECT_EQ(file.read_text(), "");  // the empty item before the comma
  EXPECT_EQ(file.read_int16(), 45);
  EXPECT_TRUE(file.at_end());
  EXPECT_THROW(file.read_int16(), PlatformError);
  EXPECT_THROW(file.read_text(), PlatformError);
}

TEST(ItemFile, TextItems) {
  // Quotes keep a comma inside the text; unquoted text keeps its blanks before the comma; an
  // unclosed quote runs to the end.
  ItemFile file("  \"Dial, Up\" , plain text with blanks ,\"open to the end");
  EXPECT_EQ(file.read_text(), "Dial, Up");
  EXPECT_EQ(file.read_text(), "plain text with blanks ");
  EXPECT_EQ(file.read_text(), "open to the end");
  EXPECT_TRUE(file.at_end());
}

TEST(ItemFile, EmptyLinesAreSkippedAndTrailingOnesEndTheFile) {
  ItemFile file("\r\n\r\n 7\r\n\r\n\n8\r\n\r\n  \r\n");
  EXPECT_EQ(file.read_int32(), 7);
  EXPECT_EQ(file.read_int32(), 8);
  EXPECT_TRUE(file.at_end());
  EXPECT_TRUE(ItemFile("").at_end());
  EXPECT_TRUE(ItemFile(" \r\n").at_end());
}

TEST(ItemFile, BadNumbersFailAndAreUsedUp) {
  // The six failures are non-digits, trailing letters, 32768, -32769, an empty item and a
  // fraction; each still consumes its item, so the next read starts at the following one.
  ItemFile file("abc,12x, 32768,-32769,,3.5,-32768,32767 9");
  for (int i = 0; i < 6; ++i) EXPECT_THROW(file.read_int16(), PlatformError) << i;
  EXPECT_EQ(file.read_int16(), -32768);
  EXPECT_EQ(file.read_int16(), 32767);
  EXPECT_EQ(file.read_int16(), 9);  // a number also ends at a blank
  EXPECT_TRUE(file.at_end());

  // Both 32-bit bounds are exceeded by one; a leading plus is accepted.
  ItemFile wide("2147483648,-2147483649,+17");
  EXPECT_THROW(wide.read_int32(), PlatformError);
  EXPECT_THROW(wide.read_int32(), PlatformError);
  EXPECT_EQ(wide.read_int32(), 17);
}

}  // namespace
}  // namespace kiosk
