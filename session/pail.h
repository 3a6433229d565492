#pragma once
// The timer window `pail`: the program's startup window, whose load handler
// is the endless cycle of sessions. It owns the state that the cycle, the
// bill handler and the countdown share for the life of the program.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/forms.h"
#include "session/rates.h"

namespace kiosk {

class Pail : public Form {
 public:
  // The least session when pail.ini gives 0.
  static constexpr int32_t kDefaultMinSeconds = 180;

  explicit Pail(Forms& forms);

  // ---- State shared by the cycle, the bill handler and the countdown.
  int32_t end_time = 0;
  int32_t remaining = 0;
  RateTable rate_table;
  // Where the cycle stands, for handlers that run during its yields.
  enum class Phase { preparing, waiting, counting };
  Phase phase = Phase::preparing;
  // Countdown.
  int32_t last_saved = 0;
  int32_t last_second = 0;
  // This copy was started by another's unload, and the first turn resumes
  // what that copy saved: exactly, without raising it to min_seconds.
  bool started_by_unload = false;
  bool resume_exactly = false;
  // timeleft.txt holds the time of a session that ended, because its 0 could
  // not be written: read as 0 until a write succeeds.
  bool saved_time_stale = false;
  // A wait's dollars are saved as they come; the start record of a session
  // bought in the wait still dates the previous end by timeleft.txt as it was
  // before them (none: no file).
  bool saved_in_wait = false;
  std::optional<DateTime> previous_end;
  int64_t clock_start_ms = 0;  // monotonic time of the session clock's first reading
  // That reading: its whole seconds since midnight and its fraction in milliseconds.
  int32_t clock_start_second = 0;
  int32_t clock_start_fraction_ms = 0;

  // ---- Steps of the cycle (session cycle).
  void check_single_instance();
  void check_rate_table();
  void start_helpers();
  void wait_for_first_bill();
  void show_timer_window();
  void start_session_program();
  void clean_up_session();

  // ---- Countdown and saved time (countdown.cpp).
  void read_saved_time();
  void start_countdown();
  void run_countdown();
  // Whether the file was written.
  bool write_saved_time(int32_t value);
  void save_session_end();
  int32_t session_clock();
  // What is left on the session clock now.
  int32_t time_left_now();
  // What a fresh copy must resume, saved when this copy is unloaded.
  bool save_time_left();  // whether it wrote the file
  // Saves a session's time raised by dollars, at once.
  void save_bought_time();
  // a + b, or PlatformError when the sum leaves the signed 32-bit range.
  static int32_t checked_add(int32_t a, int64_t b);

  // ---- Bill acceptor (bill_acceptor.cpp).
  void open_acceptor_port();
  void close_acceptor_port();
  void ba_port_OnComm();

  // ---- Session log (session_log.cpp).
  void log_session_start();
  void log_batch(int32_t dollars, const std::string& bytes);
  void log_session_end();
  void end_torn_log_line();

  // The file of this name in the program directory.
  std::string program_file(const std::string& name);
  // Runs a write of the data file `name` under the skipping rule; tells the
  // operator once when writing it begins to fail, and when it works again.
  bool write_step(const std::string& name, const std::function<void()>& write);

 protected:
  FormDesign design() override;
  void form_load() override;
  void form_unload() override;

 private:
  void run_cycle_turn();
  void Command1_Click();
  void Picture1_Click();
};

}  // namespace kiosk
