#pragma once
// The timer window `pail`: the program's startup window, whose load handler
// is the endless cycle of sessions. It holds what the cycle, the bill handler
// and the countdown share for the life of the program, and calls the
// session's parts: the rate table, the saved time and the session log.

#include <cstdint>
#include <string>

#include "platform/forms.h"
#include "session/rates.h"
#include "session/saved_time.h"
#include "session/session_log.h"

namespace kiosk {

class Pail : public Form {
 public:
  explicit Pail(Forms& forms);

 protected:
  FormDesign design() override;
  void form_load() override;
  void form_unload() override;

 private:
  // Where the cycle stands, for handlers that run during its yields.
  enum class Phase { preparing, waiting, counting };

  // ---- Steps of the cycle (pail.cpp).
  void run_cycle_turn();
  void check_single_instance();
  void check_rate_table();
  void start_helpers();
  void wait_for_first_bill();
  void show_timer_window();
  void log_session_start();
  void start_session_program();
  void clean_up_session();
  void Command1_Click();
  void Picture1_Click();

  // ---- Countdown (countdown.cpp).
  void start_countdown();
  void run_countdown();
  int32_t session_clock();
  // What is left on the session clock now.
  int32_t time_left_now();
  // The session that the seconds bought in the wait give.
  int32_t bought_session() const;
  // What a fresh copy must resume, saved when this copy is unloaded.
  void save_time_left();
  // a + b, or PlatformError when the sum leaves the signed 32-bit range.
  static int32_t checked_add(int32_t a, int64_t b);

  // ---- Bill acceptor (bill_acceptor.cpp).
  void open_acceptor_port();
  void close_acceptor_port();
  void ba_port_OnComm();
  void count_dollar(const RatePeriod& row);
  void save_bought_time();

  std::string program_file(const std::string& name);

  int32_t end_time = 0;
  int32_t remaining = 0;
  Phase phase_ = Phase::preparing;
  RateTable rate_table_;
  SavedTime saved_time_;
  SessionLog session_log_;
  // This copy was started by another's unload, and the first turn resumes
  // what that copy saved: exactly, without raising it to min_seconds.
  bool started_by_unload_ = false;
  bool resume_exactly_ = false;
  // The session clock.
  int32_t last_second = 0;
  int64_t clock_start_ms_ = 0;  // monotonic time of the session clock's first reading
  // That reading: its whole seconds since midnight and its fraction in milliseconds.
  int32_t clock_start_second_ = 0;
  int32_t clock_start_fraction_ms_ = 0;
};

}  // namespace kiosk
