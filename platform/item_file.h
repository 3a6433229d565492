#pragma once
// Item files (pail.ini, timeleft.txt, dun.txt): plain text read item by item,
// and the written-number form that this system writes into its text files;
// line files (programs.txt, passwords.txt): plain text read line by line.
//
// Reading rules:
// - Items are separated by commas or line ends (CR LF, CR or LF).
// - Blanks (spaces and tabs) before an item are skipped, and so are empty
//   lines: an item never begins at a line end. A file whose rest is only
//   blanks and line ends is at its end, so a trailing empty line adds nothing.
// - A number runs to the next blank, comma or line end: an optional sign and
//   decimal digits. Anything else, or a value beyond the range of its kind,
//   fails the read; the failed item is used up all the same, so the next read
//   begins at the next item.
// - A text item that begins with a double quote runs to the next double quote
//   (or the end of the file), which does not belong to it; anything between
//   that quote and the separator is dropped. Any other text item runs to the
//   next comma or line end, unchanged.
// - Reading an item also takes the comma or line end that ends it.
// - A read at the end of the file fails.
// Every failure throws PlatformError.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kiosk {

class ItemFile {
 public:
  explicit ItemFile(std::string content);

  // True when nothing is left to read.
  bool at_end() const;
  int32_t read_int32();
  int16_t read_int16();
  std::string read_text();

 private:
  void skip_to_item();
  // Takes blanks and then the comma or line end that ends an item, if any.
  void take_separator();
  // The raw text of a number item, taken with its separator.
  std::string take_number_item();

  std::string s_;
  std::size_t pos_ = 0;
};

// A number as this system writes it: a blank where a minus sign would stand,
// the digits, one blank. 419 gives " 419 ", -5 gives "-5 ".
std::string written_number(int32_t value);

// The lines of a line file, each without its line end: a line ends at CR LF,
// CR or LF, whichever editor wrote it. A last line without a line end still
// counts; a final line end yields no further empty line. The first `most`
// lines only.
std::vector<std::string> split_lines(std::string_view text,
                                     std::size_t most = std::numeric_limits<std::size_t>::max());

}  // namespace kiosk
