/*
 * Builds log records from the system's date and time texts, each padded to a 14-character print
 * zone. Each record is appended through write_step, so a failed append is reported and skipped.
 */
#include "session/session_log.h"

#include "platform/errors.h"
#include "platform/item_file.h"
#include "session/write_step.h"

namespace kiosk {

namespace {

constexpr std::size_t kPrintZone = 14;

// Moves on to the start of the next print zone.
void next_zone(std::string& line) {
  // At least one blank is always added: a 10-character line becomes 14, and a 14-character line
  // becomes 28.
  do line += ' ';
  while (line.size() % kPrintZone != 0);
}

// Upper-case hexadecimal without leading zeros.
std::string hex(unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  // Byte 5 gives "5" and byte 31 gives "1F".
  if (byte >= 16) text += digits[byte / 16];
  text += digits[byte % 16];
  return text;
}

}  // namespace

SessionLog::SessionLog(System& system, Files& files, Diagnostics& diagnostics)
    : system_(system), files_(files), diagnostics_(diagnostics) {}

void SessionLog::append(const std::string& text) {
  const std::string log = program_file(system_, "log.txt");
  write_step(diagnostics_, "log.txt", [&] { files_.append(log, text); });
}

void SessionLog::append_record(const std::string& event_part) {
  skip_on_failure([&] {
    std::string line = system_.date_text();
    next_zone(line);
    line += system_.time_text();
    next_zone(line);
    append(line + event_part + "\r\n");
  });
}

void SessionLog::log_session_start(int32_t remaining, const std::optional<DateTime>& previous_end) {
  if (!previous_end) return;
  skip_on_failure([&] {
    append_record(
        "Session started (Previous session ended: " + system_.general_date(*previous_end) + "with" +
        written_number(remaining) + "seconds remaining)");
  });
}

void SessionLog::log_batch(int32_t dollars, const std::string& bytes) {
  std::string event_part = "Dollars inserted:" + written_number(dollars) + " ";
  // Each received byte is appended in hex with no separator, so bytes 1 and 31 read as "11F".
  for (const char byte : bytes) event_part += hex(static_cast<unsigned char>(byte));
  append_record(event_part + " ");
}

void SessionLog::log_session_end() { append_record("Session Ended"); }

void SessionLog::end_torn_log_line() {
  skip_on_failure([&] {
    // A last byte of CR means the line end was torn after its CR, so only LF is added. A log with
    // no last byte, or one ending in LF, gets nothing.
    const std::optional<char> last = files_.last_byte(program_file(system_, "log.txt"));
    if (last && *last == '\r')
      append("\n");
    else if (last && *last != '\n')
      append("\r\n");
  });
}

}  // namespace kiosk
