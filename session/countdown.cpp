// Countdown of a paid session: the session clock, the display and the bands.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/errors.h"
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
    clock_start_second_ = checked_add(0, static_cast<int64_t>(whole));
    clock_start_fraction_ms_ = static_cast<int32_t>(std::min(fraction_ms, 1000.0));
    clock_start_ms_ = now_ms;
    last_second = clock_start_second_;
  });
  rate_table_.apply_default_min_seconds();
  const int32_t min_seconds = rate_table_.min_seconds();
  // What an unloaded copy saved is what was left: raised, every unload in a
  // session's last min_seconds would buy up to min_seconds more.
  if (remaining < min_seconds && !resume_exactly_) remaining = min_seconds;
  saved_time_.countdown_started(remaining);
  skip_on_failure([&] { end_time = checked_add(clock_start_second_, remaining); });
}

int32_t Pail::session_clock() {
  const int64_t elapsed_ms = platform().system.monotonic_ms() - clock_start_ms_;
  return checked_add(clock_start_second_, floor_div(clock_start_fraction_ms_ + elapsed_ms, 1000));
}

void Pail::run_countdown() {
  const int32_t min_seconds = rate_table_.min_seconds();
  while (remaining > 0) {
    std::optional<int32_t> value;
    skip_on_failure([&] { value = session_clock(); });
    // Acts only when the whole second has changed.
    if (value && *value != last_second) {
      last_second = *value;
      skip_on_failure([&] { remaining = checked_add(end_time, -static_cast<int64_t>(*value)); });

      saved_time_.save_if_due(remaining, min_seconds);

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

int32_t Pail::bought_session() const { return std::max(end_time, rate_table_.least_session()); }

// In a session, what is left on the session clock now (nothing below 0: a
// negative save would resume as a whole new session); in a wait that has not
// yet noticed its first bill, the session those seconds buy, or 0 over an
// ended session that the file still holds; otherwise nothing to save.
void Pail::save_time_left() {
  if (phase_ == Phase::counting)
    saved_time_.write_saved_time(std::max(0, time_left_now()));
  else if (phase_ == Phase::waiting && end_time != 0)
    saved_time_.write_saved_time(bought_session());
  else if (phase_ == Phase::waiting)
    saved_time_.forget_ended_session();
}

}  // namespace kiosk
