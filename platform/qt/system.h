#pragma once
// Clock, program directory, command line, single-copy test and beep on a
// POSIX machine with Qt.

#include <QLocale>
#include <string>

#include "platform/services.h"

namespace kiosk {

class QtSystem : public System {
 public:
  // An empty directory means the directory of the running executable.
  explicit QtSystem(std::string program_dir = {});
  ~QtSystem() override;
  QtSystem(const QtSystem&) = delete;
  QtSystem& operator=(const QtSystem&) = delete;

  float seconds_since_midnight() override;
  int64_t monotonic_ms() override;
  std::string time_text() override;
  std::string date_text() override;
  std::string general_date(const DateTime& when) override;
  std::string program_dir() override;
  // Tests and, in the same step, makes this copy count as running for every
  // later test until it ends.
  bool other_copy_running() override;
  std::string command_line() override;
  // Ends with status 0, or 1 once a failure has been reported to the operator.
  [[noreturn]] void end_program() override;
  void beep() override;

  // The general date in a given locale (general_date uses the system's).
  static std::string general_date(const DateTime& when, const QLocale& locale);

  // The copy lock of a program directory that cannot hold its own.
  static std::string fallback_lock_file(const std::string& dir);

  // A failure reached the event boundary: the program's exit status says so.
  static void note_failure() { failed_ = true; }

 private:
  void open_lock();
  std::string dir_;
  bool dir_known_ = true;
  int lock_fd_ = -1;
  static inline bool failed_ = false;
};

}  // namespace kiosk
