/*
 * Keeps timeleft.txt and the rule of when it is written. Every write goes through
 * write_saved_time, which reports failures through write_step and clears the stale mark once a
 * write succeeds. begin_wait resets the flag that save_in_wait sets and save_bought_session
 * consumes, and records the date that previous_end returns for a session bought in the wait.
 * last_saved carries the save rule from one countdown pass to the next.
 */
#include "session/saved_time.h"

#include "platform/errors.h"
#include "platform/item_file.h"
#include "session/write_step.h"

namespace kiosk {

namespace {
const char* const kEndedSession = "ended session in timeleft.txt";
}  // namespace

SavedTime::SavedTime(System& system, Files& files, Diagnostics& diagnostics)
    : system_(system), files_(files), diagnostics_(diagnostics) {}

std::string SavedTime::path() { return program_file(system_, "timeleft.txt"); }

int32_t SavedTime::read_saved_time() {
  int32_t saved = 0;
  skip_on_failure([&] { saved = ItemFile(files_.read_whole(path())).read_int32(); });
  // A stale file reads as 0 even when its number was read, so an ended session is not resumed in
  // this run.
  return stale_ ? 0 : saved;
}

bool SavedTime::write_saved_time(int32_t value) {
  std::string file;
  skip_on_failure([&] { file = path(); });
  // An empty name means path() failed, so nothing is tried and the save counts as not done.
  if (file.empty()) return false;
  // Read-only is cleared for the write; a missing file fails here and is
  // created by the write.
  skip_on_failure([&] { files_.set_attributes(file, kHidden); });
  const bool written = write_step(diagnostics_, "timeleft.txt",
                                  [&] { files_.replace(file, written_number(value) + "\r\n"); });
  // Runs whether or not the write succeeded, so the file is left hidden and read-only either way.
  skip_on_failure([&] { files_.set_attributes(file, kHidden | kReadOnly); });
  if (written) {
    stale_ = false;
    diagnostics_.cleared(kEndedSession);
  }
  return written;
}

void SavedTime::begin_wait() {
  saved_in_wait_ = false;
  date_before_wait_.reset();
  skip_on_failure([&] { date_before_wait_ = files_.last_change(path()); });
}

void SavedTime::save_in_wait(int32_t session) { saved_in_wait_ = write_saved_time(session); }

std::optional<DateTime> SavedTime::previous_end(bool bought_in_wait) {
  if (bought_in_wait) return date_before_wait_;
  std::optional<DateTime> changed;
  skip_on_failure([&] { changed = files_.last_change(path()); });
  return changed;
}

void SavedTime::forget_ended_session() {
  if (stale_) write_saved_time(0);
}

void SavedTime::countdown_started(int32_t remaining) { last_saved = remaining; }

void SavedTime::save_bought_session(int32_t remaining) {
  if (!saved_in_wait_) write_saved_time(remaining);
  saved_in_wait_ = false;
}

void SavedTime::save_if_due(int32_t remaining, int32_t min_seconds) {
  // Computed in 64 bits so the difference cannot overflow. With last_saved 600, remaining 419 and
  // min_seconds 180, the fall is 181 and a save follows; a rise gives a negative fall and also
  // saves.
  const int64_t fall = static_cast<int64_t>(last_saved) - remaining;
  if (fall > min_seconds || fall < 0) {
    last_saved = remaining;
    write_saved_time(remaining);
  }
}

void SavedTime::save_if_risen(int32_t left) {
  if (left > last_saved) {
    last_saved = left;
    write_saved_time(left);
  }
}

void SavedTime::save_session_end() {
  if (write_saved_time(0)) return;
  stale_ = true;
  diagnostics_.problem(kEndedSession,
                       "timeleft.txt still holds the time of an ended session: it is read as 0 "
                       "until it can be written, but a restart before then would resume it");
}

}  // namespace kiosk
