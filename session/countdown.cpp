// Countdown of a paid session and the saved remaining time in timeleft.txt.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/item_file.h"
#include "session/pail.h"

namespace kiosk {

namespace {

// The last two characters of "0" followed by the number.
std::string field(int32_t n) {
  const std::string text = "0" + std::to_string(n);
  return text.substr(text.size() - 2);
}

// hh:mm:ss of a number of seconds; a final pass past zero shows zero.
std::string clock_text(int32_t seconds) {
  if (seconds < 0) seconds = 0;
  const int32_t hours = seconds / 3600;
  const int32_t minutes = (seconds - 3600 * hours) / 60;
  const int32_t secs = seconds - 3600 * hours - 60 * minutes;
  return field(hours) + ":" + field(minutes) + ":" + field(secs);
}

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

int32_t Pail::checked_add(int32_t a, int64_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum < std::numeric_limits<int32_t>::min() || sum > std::numeric_limits<int32_t>::max())
    throw PlatformError("overflow");
  return static_cast<int32_t>(sum);
}

void Pail::read_saved_time() {
  // A missing or unreadable file, or one without a number, reads as 0: the
  // cycle then waits for a bill rather than resuming what an earlier
  // countdown left behind. So does a file that still holds a session that
  // ended in this run.
  int32_t saved = 0;
  skip_on_failure([&] {
    ItemFile file(platform().files.read_whole(program_file("timeleft.txt")));
    saved = file.read_int32();
  });
  remaining = saved_time_stale ? 0 : saved;
}

// The session clock starts at the wall clock's whole seconds and then runs on
// the monotonic clock, so midnight adds a day while a change of the wall
// clock (daylight saving, the operator) neither ends nor lengthens a session.
void Pail::start_countdown() {
  System& system = platform().system;
  skip_on_failure([&] {
    const float single = system.seconds_since_midnight();
    const int64_t now_ms = system.monotonic_ms();
    const double reading = single;
    const double whole = std::floor(reading);
    // The reading is single precision, off by up to half a unit in its last
    // place (at most 4 ms). The fraction is taken that much larger, so the
    // session clock's second changes never come after the wall clock's, when
    // the event loop wakes.
    const float above = std::nextafter(single, std::numeric_limits<float>::infinity());
    const double half_unit_ms = (static_cast<double>(above) - reading) * 500.0;
    const double fraction_ms = std::ceil((reading - whole) * 1000.0 + half_unit_ms);
    clock_start_second = checked_add(0, static_cast<int64_t>(whole));
    clock_start_fraction_ms = static_cast<int32_t>(std::min(fraction_ms, 1000.0));
    clock_start_ms = now_ms;
    last_second = clock_start_second;
  });
  int32_t& min_seconds = rate_table.min_seconds;
  if (min_seconds == 0) min_seconds = kDefaultMinSeconds;
  // What an unloaded copy saved is what was left: raised, every unload in a
  // session's last min_seconds would buy up to min_seconds more.
  if (remaining < min_seconds && !resume_exactly) remaining = min_seconds;
  last_saved = remaining;  // the cycle writes it when the session was bought in the wait
  skip_on_failure([&] { end_time = checked_add(clock_start_second, remaining); });
}

int32_t Pail::session_clock() {
  const int64_t elapsed_ms = platform().system.monotonic_ms() - clock_start_ms;
  return checked_add(clock_start_second, floor_div(clock_start_fraction_ms + elapsed_ms, 1000));
}

void Pail::run_countdown() {
  const int32_t& min_seconds = rate_table.min_seconds;
  while (remaining > 0) {
    std::optional<int32_t> value;
    skip_on_failure([&] { value = session_clock(); });
    // Acts only when the whole second has changed.
    if (value && *value != last_second) {
      last_second = *value;
      skip_on_failure([&] { remaining = checked_add(end_time, -static_cast<int64_t>(*value)); });

      // Saved again when the time has fallen by more than min_seconds since
      // the last save, or has risen above it.
      const int64_t fall = static_cast<int64_t>(last_saved) - remaining;
      if (fall > min_seconds || fall < 0) {
        last_saved = remaining;
        write_saved_time(remaining);
      }

      const std::string text = clock_text(remaining);
      skip_on_failure([&] { control("time_left").set_caption(text); });
      skip_on_failure([&] { set_caption("Time Left " + control("time_left").caption()); });

      Form& warn = forms()["warn"];
      std::optional<bool> warn_visible;
      auto warn_shows = [&] {
        skip_on_failure([&] { warn_visible = warn.visible(); });
        return warn_visible;
      };
      if (remaining < 10) {
        if (warn_shows().value_or(false)) {
          skip_on_failure([&] { warn.hide(); });
          skip_on_failure([&] { forms()["no_bills"].show(); });
        }
      } else if (remaining < 60) {
        skip_on_failure([&] { control("time_left").set_fore_color(palette::kRed); });
        if (!warn_shows().value_or(true)) skip_on_failure([&] { warn.show(); });
      } else if (remaining < min_seconds) {
        skip_on_failure([&] { control("time_left").set_fore_color(palette::kYellow); });
      } else {
        skip_on_failure([&] { control("time_left").set_fore_color(palette::kCyan); });
        if (warn_shows().value_or(false)) skip_on_failure([&] { warn.hide(); });
      }
    }
    // The yield waits for the next second when nothing is pending; the pass
    // that finds nothing left skips it, so the session ends in the second
    // that the countdown reaches zero.
    if (remaining > 0) skip_on_failure([&] { platform().loop.yield(); });
  }
}

int32_t Pail::time_left_now() {
  return checked_add(end_time, -static_cast<int64_t>(session_clock()));
}

// In a session, what is left on the session clock now (nothing below 0: a
// negative save would resume as a whole new session); in a wait that has not
// yet noticed its first bill, the session those seconds buy, or 0 over an
// ended session that the file still holds; otherwise nothing to save.
bool Pail::save_time_left() {
  const int32_t min_seconds = rate_table.min_seconds;
  if (phase == Phase::counting) return write_saved_time(std::max(0, time_left_now()));
  if (phase == Phase::waiting && end_time != 0)
    return write_saved_time(
        std::max(end_time, min_seconds == 0 ? kDefaultMinSeconds : min_seconds));
  if (phase == Phase::waiting && saved_time_stale) return write_saved_time(0);
  return false;
}

// The save rule's rise, applied when the dollars are counted rather than at
// the next acting pass up to a second later, which a crash could forestall.
// That pass then finds no rise above the value written here.
void Pail::save_bought_time() {
  const int32_t left = time_left_now();
  if (left > last_saved) {
    last_saved = left;
    write_saved_time(left);
  }
}

bool Pail::write_saved_time(int32_t value) {
  Files& files = platform().files;
  std::string path;
  skip_on_failure([&] { path = program_file("timeleft.txt"); });
  if (path.empty()) return false;
  // Read-only is cleared for the write; a missing file fails here and is
  // created by the write.
  skip_on_failure([&] { files.set_attributes(path, kHidden); });
  const bool written =
      write_step("timeleft.txt", [&] { files.replace(path, written_number(value) + "\r\n"); });
  skip_on_failure([&] { files.set_attributes(path, kHidden | kReadOnly); });
  if (written) {
    saved_time_stale = false;
    platform().diagnostics.cleared("ended session in timeleft.txt");
  }
  return written;
}

// A session's end that cannot write its 0 leaves the file holding a session
// that ended. This run then reads it as 0, so nothing is given away; a
// restart before the file can be written would still resume it.
void Pail::save_session_end() {
  if (write_saved_time(0)) return;
  saved_time_stale = true;
  platform().diagnostics.problem(
      "ended session in timeleft.txt",
      "timeleft.txt still holds the time of an ended session: it is read as 0 until it can be "
      "written, but a restart before then would resume it");
}

}  // namespace kiosk
