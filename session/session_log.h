#pragma once
// log.txt: one line per session start, bill batch and session end, appended
// and never read back. Each record is one append, so a failure or a kill
// loses a record whole, never a part of one; a failure is skipped.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/services.h"

namespace kiosk {

class SessionLog {
 public:
  SessionLog(System& system, Files& files, Diagnostics& diagnostics);

  // `previous_end` is the last change of timeleft.txt; without one (no such
  // file) the whole record is left out.
  void log_session_start(int32_t remaining, const std::optional<DateTime>& previous_end);
  void log_batch(int32_t dollars, const std::string& bytes);
  void log_session_end();
  // A copy killed while it appended may have left a last line without its
  // end: it is ended, so that the next record starts a line of its own.
  void end_torn_log_line();

 private:
  // Appends the date and time columns, then `event_part` and the line end.
  void append_record(const std::string& event_part);
  void append(const std::string& text);

  System& system_;
  Files& files_;
  Diagnostics& diagnostics_;
};

}  // namespace kiosk
