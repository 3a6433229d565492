#pragma once
// The simulated platform: a virtual clock, events scripted at virtual times,
// recorded effects and in-memory files with failure injection. Scenario tests
// build one, add the forms, script the events and run the never-returning
// cycle until the scenario stops it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms.h"
#include "platform/services.h"

namespace kiosk::sim {

// Thrown by yield when the scenario is over, and by end_program. Neither is a
// PlatformError, so no skipping handler swallows them.
struct ScenarioEnd {};
struct ProgramEnded {};

struct ProgramStart {
  int64_t at_ms = 0;
  std::string program;
  std::optional<std::string> argument;
  WindowStyle style = WindowStyle::minimized_focus;
  // Separate arguments, when started with a list of them.
  std::vector<std::string> arguments;
  // The command line as the original platform would see it: program, then a
  // blank and the argument text when there is one.
  std::string command_line() const;
};

struct WindowOp {
  int64_t at_ms = 0;
  std::string form;
  // "created", "destroyed", "shown", "hidden", "topmost", "minimized",
  // "maximized", "restored" (window state changes), "failure: ..."
  std::string op;
};

struct SimFile {
  std::string content;
  int attributes = 0;
  DateTime changed;
};

enum class Ended { scenario, program };

// The operations whose failure a test can inject, each named after the call
// it fails, so that a misspelt one does not compile.
enum class Op {
  // Files; target: a file name in the program directory, or a full path.
  read,
  replace,
  append,
  set_attributes,
  last_change,
  last_byte,
  // Programs; target: the program path, or for send_keys the keys.
  start,
  send_keys,
  // The serial port; target "".
  serial_open,
  // Windows; target: the form name.
  created,
  show,
  hide,
  form_changed,
  control_changed,
  topmost,
};
// The operation's name, as the failure's message gives it.
const char* op_name(Op op);

class SimPlatform {
 public:
  SimPlatform();
  ~SimPlatform();
  Platform& platform();

  // ---- Clock. Virtual time starts at 0 ms; the wall clock starts at
  // 2026-12-14 10:00:00.000 unless set.
  int64_t now_ms() const;
  void set_wall_clock(const DateTime& when, int millis = 0);  // monotonic time is not moved
  void shift_wall_clock(int64_t seconds);                     // a clock change: wall time only
  DateTime wall_clock() const;

  // ---- Scripted events, run inside the yield that reaches their time.
  void at(int64_t ms, std::function<void()> event);
  // Bytes arriving on the serial line at a time: one receive event when the
  // port is open; lost when it is closed.
  void serial_at(int64_t ms, std::string bytes);
  // Another event of the serial control at a time (a line change, a fault:
  // 1008 overflow, ...), raised with no byte added; none while the port is closed.
  void comm_event_at(int64_t ms, int code);
  // Bytes that reach the receive queue now without an event of their own, as
  // if they came while a handler runs; lost when the port is closed.
  void serial_arrive_now(std::string bytes);
  // The RTS and DTR settings last made.
  bool serial_rts() const;
  bool serial_dtr() const;
  // Top-level windows of other programs, for the dialler's window search.
  std::vector<std::string> window_titles;

  // ---- Configuration.
  std::string program_dir = "C:\\KIOSK";
  std::string command_line_text;
  bool other_copy = false;
  float screen_width_twips = 12000;  // 800 x 600 pixels
  float screen_height_twips = 9000;
  // The regional general date; the default is short date M/D/YY and long
  // time h:mm:ss AM/PM, with the time left out at exactly midnight.
  std::function<std::string(const DateTime&)> general_date_format;

  // Password hashes that the simulated side knows: each hash with the text
  // it was made from. Every other text is not a valid hash.
  std::map<std::string, std::string> password_hashes;
  // Hashes computed so far (validity checks and comparisons).
  int hashes_computed = 0;
  // Virtual time that each work given to the loop's beside() takes: its
  // result is handed back that long after it starts.
  int64_t slow_work_ms = 0;

  // ---- Files, by full path. file(name) is the file of that name in the
  // program directory.
  std::map<std::string, SimFile> files;
  std::string path(std::string_view name) const;  // program_dir + "\" + name
  void put_file(std::string_view name, std::string content, int attributes = 0);
  bool has_file(std::string_view name) const;
  SimFile& file(std::string_view name);

  // ---- Failure injection: the next `count` calls (or all, with -1) of an
  // operation on a target throw PlatformError. An empty target matches every
  // target; a full path matches as well as a file name. A later fail() of the
  // same operation and target replaces the count (0 ends the injection).
  // The window operations fail where the host is told: `created` fails the
  // load (no load handler runs, the form stays unloaded); `show` and `hide`
  // fail every show() and hide() of the form, whether or not its visibility
  // changes; `form_changed` fails every change of the form (show, hide,
  // caption, state, frame); `control_changed` every change of a control on
  // it. A failed change leaves the form or control as it was.
  void fail(Op op, std::string target, int count = -1);

  // ---- Recorded effects.
  std::vector<ProgramStart> starts;
  std::vector<std::pair<int64_t, std::string>> keys;
  std::vector<int64_t> beeps;
  std::vector<std::string> sounds;
  std::vector<WindowOp> window_ops;
  std::vector<std::string> failures_reported;
  // Operator diagnostics, one line each as written.
  std::vector<std::string> diagnostics;
  int yields = 0;
  // Every recorded effect, and every yield, as text in the order they
  // happened: "start <command line>", "keys <text>", "<window op> <form>"
  // (e.g. "shown times_up", "hidden pail"), "beep", "yield"; also
  // "sound <path>", "replace <path>", "append <path>", "attributes <n> <path>",
  // "serial rts on", "serial dtr on", "serial open", "serial close" and
  // "failure: <message>", "diagnostic <line>".
  std::vector<std::string> journal;

  // ---- Ending a scenario: yield throws ScenarioEnd at or after this time,
  // or as soon as the predicate holds at the start of a yield.
  void stop_at(int64_t ms);
  void stop_when(std::function<bool()> predicate);
  // Loads the start form (whose load handler never returns) and runs until
  // the scenario ends or the program ends itself.
  Ended run(Forms& forms, std::string_view start_form = "pail");
  // Forms to drive timers; set by run(), or by hand for tests that load forms themselves.
  void attach(Forms& forms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kiosk::sim
