#pragma once
// timeleft.txt: the time left of a session, kept so that it survives a
// restart or a power cut, and the rule of when it is written.
//
// The file holds one written number (" 419 " and a line end) and is hidden
// and read-only except while it is written. The countdown writes it when the
// time has fallen by more than min_seconds since the last save, or has risen
// above it; dollars are saved as they are counted; the end of a session
// writes 0.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/services.h"

namespace kiosk {

class SavedTime {
 public:
  SavedTime(System& system, Files& files, Diagnostics& diagnostics);

  // The number in the file. A missing or unreadable file, or one without a
  // number, reads as 0: the cycle then waits for a bill rather than resuming
  // what an earlier countdown left behind. So does a file that still holds a
  // session that ended in this run.
  int32_t read_saved_time();
  // Replaces the file's content with `value`; whether it was written.
  bool write_saved_time(int32_t value);

  // ---- The wait for the first bill.
  // Takes the file's date before any dollar of the wait is saved.
  void begin_wait();
  // Saves the session that the wait's dollars have bought so far.
  void save_in_wait(int32_t session);
  // The start record's end of the previous session: the file's date as the
  // wait began for a session bought in it, else its date now; none without
  // the file.
  std::optional<DateTime> previous_end(bool bought_in_wait);
  // Over a file that still holds an ended session, writes 0.
  void forget_ended_session();

  // ---- The session.
  // The countdown starts from `remaining`; nothing is written here.
  void countdown_started(int32_t remaining);
  // A session bought in the wait is saved as it starts, unless the wait has
  // saved it already, so that a crash before the first save does not lose it.
  void save_bought_session(int32_t remaining);
  // The save rule of an acting pass of the countdown.
  void save_if_due(int32_t remaining, int32_t min_seconds);
  // Dollars counted in a session: saved at once when they lift the time left
  // above the last save, rather than at the next acting pass up to a second
  // later, which a crash could forestall. That pass then finds no rise.
  void save_if_risen(int32_t left);
  // Writes 0. A session's end that cannot write its 0 leaves the file holding
  // a session that ended: this run then reads it as 0 until a write succeeds,
  // so nothing is given away; a restart before then would still resume it.
  void save_session_end();

 private:
  std::string path();

  System& system_;
  Files& files_;
  Diagnostics& diagnostics_;
  // The value last saved, or that the file holds as the countdown starts.
  // Set before the write, so a failed save is not tried again until the rule
  // next holds.
  int32_t last_saved = 0;
  // The file holds the time of a session that ended.
  bool stale_ = false;
  // The wait's dollars are in the file.
  bool saved_in_wait_ = false;
  // The file's date as the wait began; none: no file.
  std::optional<DateTime> date_before_wait_;
};

}  // namespace kiosk
