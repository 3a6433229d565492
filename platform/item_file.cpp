/*
 * Reads item files through one cursor over the whole content: each read skips blanks and empty
 * lines, takes one item and then its separator, so reads follow the file in order. Numbers of
 * either width go through one parsing template; written_number and split_lines serve writing
 * numbers and reading line files.
 */
#include "platform/item_file.h"

#include <limits>

#include "platform/errors.h"

namespace kiosk {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

template <class Int>
Int parse_number(const std::string& item) {
  std::size_t i = 0;
  bool negative = false;
  // The sign is taken first; a lone sign with no digits fails just below.
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) negative = item[i++] == '-';
  if (i == item.size()) throw PlatformError("not a number: \"" + item + "\"");
  // Accumulate as a negative value so that the kind's lowest value fits.
  constexpr int64_t kLowest = std::numeric_limits<Int>::min();
  constexpr int64_t kHighest = std::numeric_limits<Int>::max();
  int64_t value = 0;
  for (; i < item.size(); ++i) {
    const char c = item[i];
    if (c < '0' || c > '9') throw PlatformError("not a number: \"" + item + "\"");
    // Subtracting lets the lowest value fit: for int16_t, "-32768" reaches -32768. The check after
    // each digit stops long inputs before int64_t could overflow.
    value = value * 10 - (c - '0');
    if (value < kLowest) throw PlatformError("number out of range: " + item);
  }
  // "+32768" for int16_t reaches -32768 here, and its negation 32768 is above 32767, so it fails.
  if (!negative) {
    value = -value;
    if (value > kHighest) throw PlatformError("number out of range: " + item);
  }
  return static_cast<Int>(value);
}

}  // namespace

ItemFile::ItemFile(std::string content) : s_(std::move(content)) {}

bool ItemFile::at_end() const {
  for (std::size_t i = pos_; i < s_.size(); ++i)
    if (!is_blank(s_[i]) && !is_line_end(s_[i])) return false;
  return true;
}

void ItemFile::skip_to_item() {
  while (pos_ < s_.size() && (is_blank(s_[pos_]) || is_line_end(s_[pos_]))) ++pos_;
}

void ItemFile::take_separator() {
  while (pos_ < s_.size() && is_blank(s_[pos_])) ++pos_;
  // An item ended by a blank and followed by more text takes no separator: "12 34" reads as 12,
  // then 34.
  if (pos_ >= s_.size()) return;
  if (s_[pos_] == ',') {
    ++pos_;
  } else if (s_[pos_] == '\r') {
    ++pos_;
    if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
  } else if (s_[pos_] == '\n') {
    ++pos_;
  }
}

std::string ItemFile::take_number_item() {
  if (at_end()) throw PlatformError("read past the end of an item file");
  skip_to_item();
  const std::size_t begin = pos_;
  // A comma right after the blanks gives an empty item, which parse_number rejects; the comma is
  // still taken, so the next read goes on after it.
  while (pos_ < s_.size() && !is_blank(s_[pos_]) && !is_line_end(s_[pos_]) && s_[pos_] != ',')
    ++pos_;
  std::string item = s_.substr(begin, pos_ - begin);
  take_separator();
  return item;
}

int32_t ItemFile::read_int32() { return parse_number<int32_t>(take_number_item()); }

int16_t ItemFile::read_int16() { return parse_number<int16_t>(take_number_item()); }

std::string ItemFile::read_text() {
  if (at_end()) throw PlatformError("read past the end of an item file");
  skip_to_item();
  std::string item;
  // After at_end() failed, skip_to_item stops on a character that is neither blank nor a line end,
  // so this index is in range.
  if (s_[pos_] == '"') {
    const std::size_t close = s_.find('"', pos_ + 1);
    const std::size_t end = close == std::string::npos ? s_.size() : close;
    item = s_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = close == std::string::npos ? s_.size() : close + 1;
    // Whatever stands between the closing quote and the separator is dropped.
    while (pos_ < s_.size() && s_[pos_] != ',' && !is_line_end(s_[pos_])) ++pos_;
  } else {
    const std::size_t begin = pos_;
    while (pos_ < s_.size() && s_[pos_] != ',' && !is_line_end(s_[pos_])) ++pos_;
    item = s_.substr(begin, pos_ - begin);
  }
  take_separator();
  return item;
}

std::string written_number(int32_t value) {
  const int64_t wide = value;
  // Widened to int64_t so that negating the lowest int32_t does not overflow: -2147483648 gives
  // "-2147483648 ".
  const std::string digits = std::to_string(wide < 0 ? -wide : wide);
  return (wide < 0 ? "-" : " ") + digits + " ";
}

std::vector<std::string> split_lines(std::string_view text, std::size_t most) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  // Stops after `most` lines without scanning the rest of the text.
  while (pos < text.size() && lines.size() < most) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end;
    // CR LF counts as one line end, but LF followed by CR ends two lines: "a\n\rb" gives "a", ""
    // and "b".
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

}  // namespace kiosk
