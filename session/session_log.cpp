// log.txt: one line per session start, bill batch and session end, appended
// and never read back.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/item_file.h"
#include "session/pail.h"

namespace kiosk {

namespace {

constexpr std::size_t kPrintZone = 14;

// Moves on to the start of the next print zone.
void next_zone(std::string& line) {
  do line += ' ';
  while (line.size() % kPrintZone != 0);
}

// Date and time, each followed by blanks up to the next print zone.
std::string common_columns(System& system) {
  std::string line = system.date_text();
  next_zone(line);
  line += system.time_text();
  next_zone(line);
  return line;
}

// Upper-case hexadecimal without leading zeros.
std::string hex(unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  if (byte >= 16) text += digits[byte / 16];
  text += digits[byte % 16];
  return text;
}

}  // namespace

void Pail::log_session_start() {
  System& system = platform().system;
  Files& files = platform().files;
  const std::string log = program_file("log.txt");
  // Without a saved-time file there is no date of the previous end, and the
  // whole record is left out.
  skip_on_failure([&] {
    std::string line = common_columns(system);
    line += "Session started (Previous session ended: ";
    // A session bought in the wait: the date taken before its dollars were saved.
    const bool bought = phase == Phase::waiting;
    if (bought && !previous_end) throw PlatformError("timeleft.txt was missing");
    line += system.general_date(bought ? *previous_end
                                       : files.last_change(program_file("timeleft.txt")));
    line += "with";
    line += written_number(remaining);
    line += "seconds remaining)\r\n";
    write_step("log.txt", [&] { files.append(log, line); });
  });
}

void Pail::log_batch(int32_t dollars, const std::string& bytes) {
  System& system = platform().system;
  Files& files = platform().files;
  const std::string log = program_file("log.txt");
  // One append of the whole line: a kill can then only lose a record, never
  // leave a part of one for the next record to run on from.
  skip_on_failure([&] {
    std::string line = common_columns(system) + "Dollars inserted:" + written_number(dollars) + " ";
    for (const char byte : bytes) line += hex(static_cast<unsigned char>(byte));
    write_step("log.txt", [&] { files.append(log, line + " \r\n"); });
  });
}

// A copy killed while it appended may have left a last line without its end;
// it is ended here so that the next record starts a line of its own.
void Pail::end_torn_log_line() {
  Files& files = platform().files;
  const std::string log = program_file("log.txt");
  const std::optional<char> last = files.last_byte(log);
  if (last && *last == '\r')
    write_step("log.txt", [&] { files.append(log, "\n"); });
  else if (last && *last != '\n')
    write_step("log.txt", [&] { files.append(log, "\r\n"); });
}

void Pail::log_session_end() {
  System& system = platform().system;
  Files& files = platform().files;
  const std::string log = program_file("log.txt");
  skip_on_failure([&] {
    const std::string line = common_columns(system) + "Session Ended\r\n";
    write_step("log.txt", [&] { files.append(log, line); });
  });
}

}  // namespace kiosk
