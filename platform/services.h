#pragma once
// The operating-system services that the windows' handlers use, one interface
// per kind. platform/qt implements them for a real machine, platform/sim in
// virtual time for the tests. Every operation that fails throws PlatformError.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kiosk {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  bool operator==(const DateTime&) const = default;
};

class System {
 public:
  virtual ~System() = default;
  // Local time of day in seconds, with its fraction, in single precision.
  virtual float seconds_since_midnight() = 0;
  // Milliseconds on a clock that never jumps (wall-clock changes do not move it).
  virtual int64_t monotonic_ms() = 0;
  // "HH:MM:SS", 24-hour clock.
  virtual std::string time_text() = 0;
  // "MM-DD-YYYY".
  virtual std::string date_text() = 0;
  // The regional general date: short date, a blank, long time; the date
  // alone when the time is exactly midnight.
  virtual std::string general_date(const DateTime& when) = 0;
  // Directory of the executable, without a trailing separator.
  virtual std::string program_dir() = 0;
  virtual bool other_copy_running() = 0;
  // What follows the program's name on its command line; empty when nothing.
  virtual std::string command_line() = 0;
  // Ends the program at once: no further step and no unload handler runs.
  [[noreturn]] virtual void end_program() = 0;
  virtual void beep() = 0;
};

// The file of this name in the program directory: the directory, a backslash
// and the name, as every path of the logic is written.
inline std::string program_file(System& system, const std::string& name) {
  return system.program_dir() + "\\" + name;
}

// File attribute bits.
constexpr int kReadOnly = 1;
constexpr int kHidden = 2;

// Paths are the program directory, a backslash and a file name; the real
// side maps the backslash to its own separator.
class Files {
 public:
  virtual ~Files() = default;
  virtual std::string read_whole(const std::string& path) = 0;
  // Replaces the whole content, creating the file when missing.
  virtual void replace(const std::string& path, const std::string& content) = 0;
  // Appends, creating the file when missing.
  virtual void append(const std::string& path, const std::string& content) = 0;
  // Sets the whole attribute set; throws for a missing file.
  virtual void set_attributes(const std::string& path, int attributes) = 0;
  // Throws for a missing file.
  virtual DateTime last_change(const std::string& path) = 0;
  // The file's last byte, none when it is empty, without reading the rest;
  // throws for a missing file.
  virtual std::optional<char> last_byte(const std::string& path) = 0;
};

enum class WindowStyle : int {
  hidden = 0,
  normal_focus = 1,
  minimized_focus = 2,  // the default when none is given
  minimized_no_focus = 6,
};

class Programs {
 public:
  virtual ~Programs() = default;
  // Starts `program` without waiting for it. The argument text, when there is
  // one, reaches the program as one literal argument: no shell sees it.
  virtual void start(const std::string& program, const std::optional<std::string>& argument,
                     WindowStyle style) = 0;
  // The same with each of `arguments` reaching the program as one argument.
  // A program name without a directory is found on the search path.
  virtual void start(const std::string& program, const std::vector<std::string>& arguments,
                     WindowStyle style) = 0;
  // Types plain characters into the window that has the keyboard focus.
  virtual void send_keys(const std::string& keys) = 0;
};

// Serial port 2, the bill acceptor's line.
class SerialPort {
 public:
  static constexpr int kEventReceive = 2;
  virtual ~SerialPort() = default;
  virtual void set_rts_enable(bool on) = 0;
  virtual void set_dtr_enable(bool on) = 0;
  // Opening an open port fails, as does a missing or busy device.
  virtual void set_port_open(bool open) = 0;
  virtual bool port_open() = 0;
  // Code of the event being handled (kEventReceive when bytes arrived).
  virtual int comm_event() = 0;
  virtual int in_buffer_count() = 0;
  // Every byte waiting, in the order received.
  virtual std::string input() = 0;
  // The receive event, raised from inside a yield.
  virtual void set_on_comm(std::function<void()> handler) = 0;
};

class Dialler {
 public:
  virtual ~Dialler() = default;
  // Whether a top-level window has exactly this title, ignoring case.
  virtual bool find_window(const std::string& title) = 0;
};

class Sound {
 public:
  virtual ~Sound() = default;
  // Plays a WAV file once without blocking; a failure is silent.
  virtual void play(const std::string& wav_path) = 0;
};

// Salted password hashes in the crypt(3) form of Linux login passwords, as
// `mkpasswd` makes them. The clear text is compared only through its hash.
class PasswordHashes {
 public:
  virtual ~PasswordHashes() = default;
  // Whether `hash` is a whole hash of a method this side accepts.
  virtual bool valid(const std::string& hash) = 0;
  // Whether `text` hashes to `hash`; false for a hash that is not valid.
  virtual bool matches(const std::string& text, const std::string& hash) = 0;
};

// Operator diagnostics: one line on stderr when a cause of trouble begins and
// one when it ends, never shown to the customer and never in log.txt. A cause
// is a short key ("port", "rates", "helper vorlund.exe", ...) so that a
// problem met every second is still told once.
class Diagnostics {
 public:
  virtual ~Diagnostics() = default;
  // Tells `message` unless `cause` is already told and not cleared since.
  void problem(const std::string& cause, const std::string& message);
  // Tells that `cause` has ended, when it was told.
  void cleared(const std::string& cause);
  bool active(const std::string& cause) const;

 protected:
  virtual void write_line(const std::string& line) = 0;

 private:
  std::set<std::string> active_;
};

class EventLoop {
 public:
  // Slow work: runs beside the loop and returns what to do with its result,
  // which then runs on the loop's thread.
  using SlowWork = std::function<std::function<void()>()>;

  virtual ~EventLoop() = default;
  // Dispatches every pending event; when none is pending, blocks until one
  // arrives, a window timer falls due or the clock's whole second changes.
  virtual void yield() = 0;
  // Runs `work` beside the loop, so that the loop never waits on it, and
  // hands what it returns back as an event, run inside a yield. One work
  // runs at a time, in the order given; a work still waiting to start when a
  // newer one is given is dropped (only the newest request counts). What
  // `work` throws is thrown from its hand-back.
  virtual void beside(SlowWork work) = 0;
};

}  // namespace kiosk
