/*
 * Implements the simulated platform behind sim.h: every service is a small struct that holds a
 * reference to one Impl, which owns the virtual clock, the scripted events, the serial queue and
 * the injected failures. Effects are written into SimPlatform's public vectors and its journal,
 * and files live in its `files` map. Control passes through Impl::yield: it dispatches the events
 * and window timers that are due, and otherwise moves virtual time forward to the next event,
 * timer, whole wall second or stop time. run() loads the start form and returns when ScenarioEnd
 * or ProgramEnded unwinds out of it.
 */
#include "platform/sim/sim.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/errors.h"

namespace kiosk::sim {

namespace {

// Splits wall milliseconds into a day count and a time of day.
constexpr int64_t kMsPerDay = 86'400'000;

// C++ division truncates toward zero, so one is taken off when a remainder exists and the signs
// differ: floor_div(-1, 1000) gives 0 - 1 = -1, which puts times before the epoch on the day
// before.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// The result takes the sign of b: floor_mod(-1, 1000) = -1 - (-1 * 1000) = 999.
int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, int m, int d) {
  // Counts the year from March, so January and February belong to the year before and the leap day
  // falls at the end of the counted year.
  y -= m <= 2;
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;
  // Day of the counted year from 1 March: the month index is m-3 for March to December and m+9
  // otherwise, and (153*index+2)/5 gives the days before that month.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  // 365 days a year plus the leap days of every fourth year, less the century years; the 400-year
  // rule comes from the era of 146097 days.
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01. Example 1970-03-01: era 4, yoe 370, doy
  // 0, doe 135139, 584388 + 135139 - 719468 = 59, which is 31 + 28 days.
  return era * 146097 + doe - 719468;
}

// Inverse of days_from_civil, on the same March-based eras.
void civil_from_days(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  // Removes the leap days at the 4, 100 and 400 year marks from the day of the era before dividing
  // by 365.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 came from the next counted year, so the calendar year gains one for them.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The int64_t factor makes the time-of-day sum 64-bit before it is added to the days.
int64_t to_wall_ms(const DateTime& t, int millis) {
  return days_from_civil(t.year, t.month, t.day) * kMsPerDay +
         ((t.hour * 60 + t.minute) * 60 + t.second) * int64_t{1000} + millis;
}

DateTime from_wall_ms(int64_t ms) {
  DateTime t;
  // floor_div and floor_mod keep the time of day in 0..86399999 for negative milliseconds, so the
  // time of day is never negative.
  civil_from_days(floor_div(ms, kMsPerDay), t.year, t.month, t.day);
  const int64_t s = floor_mod(ms, kMsPerDay) / 1000;
  t.hour = static_cast<int>(s / 3600);
  t.minute = static_cast<int>(s / 60 % 60);
  t.second = static_cast<int>(s % 60);
  return t;
}

// Two digits, zero-padded: 5 gives "05".
std::string two(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// Short date M/D/YY and long time h:mm:ss AM/PM; the date alone at midnight.
std::string us_general_date(const DateTime& t) {
  // ((y % 100) + 100) % 100 stays in 0..99 even for a negative year; 1999 gives "99".
  std::string text = std::to_string(t.month) + "/" + std::to_string(t.day) + "/" +
                     two(((t.year % 100) + 100) % 100);
  if (t.hour == 0 && t.minute == 0 && t.second == 0) return text;
  // Hours 0 and 12 both show as 12: hour 0, minute 5 gives "12:05:00 AM", and hour 13 gives
  // "1:...PM".
  const int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  return text + " " + std::to_string(h12) + ":" + two(t.minute) + ":" + two(t.second) +
         (t.hour < 12 ? " AM" : " PM");
}

// The cast to unsigned char keeps tolower away from negative char values, on which its behaviour
// is undefined.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The window-state name that window_ops records; the normal state is recorded as "restored".
const char* state_op(WindowState s) {
  switch (s) {
    case WindowState::minimized:
      return "minimized";
    case WindowState::maximized:
      return "maximized";
    case WindowState::normal:
      break;
  }
  return "restored";
}

}  // namespace

const char* op_name(Op op) {
  switch (op) {
    case Op::read:
      return "read";
    case Op::replace:
      return "replace";
    case Op::append:
      return "append";
    case Op::set_attributes:
      return "set_attributes";
    case Op::last_change:
      return "last_change";
    case Op::last_byte:
      return "last_byte";
    case Op::start:
      return "start";
    case Op::send_keys:
      return "send_keys";
    case Op::serial_open:
      return "serial_open";
    case Op::created:
      return "created";
    case Op::show:
      return "show";
    case Op::hide:
      return "hide";
    case Op::form_changed:
      return "form_changed";
    case Op::control_changed:
      return "control_changed";
    case Op::topmost:
      return "topmost";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

// Joins the program, the single argument and then each listed argument, one blank before each,
// without quoting.
std::string ProgramStart::command_line() const {
  std::string line = program + (argument ? " " + *argument : std::string());
  for (const std::string& a : arguments) line += " " + a;
  return line;
}

struct SimPlatform::Impl {
  explicit Impl(SimPlatform& s) : sim(s) {}

  SimPlatform& sim;
  int64_t now = 0;
  // The wall clock is always now + wall_offset_ms, so moving the wall clock never moves the
  // virtual time.
  int64_t wall_offset_ms = to_wall_ms({2026, 12, 14, 10, 0, 0}, 0);  // wall time at now 0

  std::multimap<int64_t, std::function<void()>> events;  // equal times keep their order
  std::optional<int64_t> stop_at;
  std::function<bool()> stop_when;
  Forms* forms = nullptr;

  // Keyed by operation and target; a count of -1 never runs out, a positive count is used up one
  // throw at a time, and 0 is inert.
  std::map<std::pair<Op, std::string>, int> failures;

  bool rts = false, dtr = false, port_open = false;
  int comm_event = 0;
  std::string queue;
  std::function<void()> on_comm;

  std::map<std::string, FormState> seen;  // what the host was last told, by form

  int64_t wall_ms() const { return now + wall_offset_ms; }

  void journal(std::string entry) { sim.journal.push_back(std::move(entry)); }

  // Throws when an injected failure of this operation matches the target.
  void check(Op op, const std::string& target) {
    for (auto& [key, count] : failures) {
      if (key.first != op || count == 0) continue;
      const std::string& t = key.second;
      // An empty target matches anything; otherwise the target matches as given or as a file name
      // in the program directory. fail(Op::read, "a.txt", 2) thus fails two reads of
      // "C:\KIOSK\a.txt", and then its count of 0 is skipped.
      if (!t.empty() && t != target && sim.path(t) != target) continue;
      if (count > 0) --count;
      throw PlatformError(std::string("simulated failure: ") + op_name(op) + " " + target);
    }
  }

  // With forms attached, an event runs through Forms::dispatch, so its failures are handled as
  // those of a real event.
  void run_event(const std::function<void()>& event) {
    if (forms)
      forms->dispatch(event);
    else
      event();
  }

  // Runs every scripted event and window timer due now, in time order.
  bool dispatch_due() {
    bool any = false;
    // Both sources are looked at again on each round, because a handler may script new events or
    // set timers that are already due.
    for (;;) {
      const auto event = events.begin();
      const bool event_due = event != events.end() && event->first <= now;
      std::optional<int64_t> timer;
      if (forms) timer = forms->next_timer_due();
      const bool timer_due = timer && *timer <= now;
      if (!event_due && !timer_due) return any;
      any = true;
      // An event and a timer at the same time: the event runs first.
      if (event_due && (!timer_due || event->first <= *timer)) {
        auto fn = std::move(event->second);
        events.erase(event);
        run_event(fn);
      } else {
        forms->fire_due_timers();
      }
    }
  }

  void yield() {
    ++sim.yields;
    journal("yield");
    // The stop is tested before anything is dispatched, so a scenario ends at the start of a
    // yield.
    if ((stop_at && now >= *stop_at) || (stop_when && stop_when())) throw ScenarioEnd{};
    // When anything ran, time does not move, as a real yield returns after the pending events.
    if (dispatch_due()) return;
    // Nothing pending: sleep until the next event, timer or whole second.
    int64_t next = now + 1000 - floor_mod(wall_ms(), 1000);
    if (!events.empty()) next = std::min(next, events.begin()->first);
    if (forms)
      if (auto t = forms->next_timer_due()) next = std::min(next, *t);
    // Clamped to the stop time, so that the next yield throws exactly then.
    if (stop_at && *stop_at > now) next = std::min(next, *stop_at);
    now = next;
    dispatch_due();
  }

  // Slow work, one at a time: each ends slow_work_ms after it starts, then
  // the one waiting starts and the ended one's result is handed back.
  bool working = false;
  EventLoop::SlowWork waiting;

  // The work finishes as an event slow_work_ms later; `working` stays set until then, so beside()
  // holds any newer work in `waiting`.
  void start_slow_work(EventLoop::SlowWork work) {
    working = true;
    events.emplace(now + sim.slow_work_ms, [this, work = std::move(work)] {
      working = false;
      // The waiting work is started before this result runs, so its time counts from this
      // hand-back. The work itself runs here, at hand-back time, and what it throws leaves this
      // event.
      if (waiting) start_slow_work(std::exchange(waiting, nullptr));
      work()();
    });
  }

  // Nothing happens while the port is closed. The handler is copied, so replacing on_comm from
  // inside it does not destroy the function that is running.
  void raise_comm(int code) {
    if (!port_open) return;
    comm_event = code;
    if (auto handler = on_comm) handler();
  }

  // ---- Services -------------------------------------------------------------

  struct System final : kiosk::System {
    Impl& i;
    explicit System(Impl& impl) : i(impl) {}
    float seconds_since_midnight() override {
      const int64_t ms = floor_mod(i.wall_ms(), kMsPerDay);
      // Single precision can round 59.9999 up to the next second; keep the
      // whole seconds right, since callers drop the fraction.
      const float whole = static_cast<float>(ms / 1000);
      float s = static_cast<float>(static_cast<double>(ms) / 1000.0);
      // Example: ms 86399999 gives 86399.999, which float rounds to 86400.0; it is lowered to
      // nextafter(86400, 0) = 86399.9921875, keeping whole seconds at 86399.
      if (s >= whole + 1.0f) s = std::nextafter(whole + 1.0f, 0.0f);
      return s;
    }
    // Virtual time itself: set_wall_clock and shift_wall_clock leave it alone.
    int64_t monotonic_ms() override { return i.now; }
    std::string time_text() override {
      const DateTime t = from_wall_ms(i.wall_ms());
      return two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
    }
    std::string date_text() override {
      const DateTime t = from_wall_ms(i.wall_ms());
      char buf[32];
      std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
      return buf;
    }
    std::string general_date(const DateTime& when) override {
      return i.sim.general_date_format ? i.sim.general_date_format(when) : us_general_date(when);
    }
    std::string program_dir() override { return i.sim.program_dir; }
    bool other_copy_running() override { return i.sim.other_copy; }
    std::string command_line() override { return i.sim.command_line_text; }
    // Unwinds to run(), which returns Ended::program.
    [[noreturn]] void end_program() override { throw ProgramEnded{}; }
    void beep() override {
      i.sim.beeps.push_back(i.now);
      i.journal("beep");
    }
  };

  struct Files final : kiosk::Files {
    Impl& i;
    explicit Files(Impl& impl) : i(impl) {}
    std::string read_whole(const std::string& path) override {
      i.check(Op::read, path);
      auto f = i.sim.files.find(path);
      if (f == i.sim.files.end()) throw PlatformError("file not found: " + path);
      return f->second.content;
    }
    SimFile& writable(const std::string& path) {
      // A file that is missing is created with attributes 0, so it is never read-only; the change
      // time is stamped before the caller writes.
      SimFile& f = i.sim.files[path];  // created when missing
      if (f.attributes & kReadOnly) throw PlatformError("permission denied: " + path);
      f.changed = from_wall_ms(i.wall_ms());
      return f;
    }
    void replace(const std::string& path, const std::string& content) override {
      i.check(Op::replace, path);
      writable(path).content = content;
      i.journal("replace " + path);
    }
    void append(const std::string& path, const std::string& content) override {
      i.check(Op::append, path);
      writable(path).content += content;
      i.journal("append " + path);
    }
    void set_attributes(const std::string& path, int attributes) override {
      i.check(Op::set_attributes, path);
      // Unlike writes, attribute and stamp queries never create a file.
      existing(path).attributes = attributes;
      i.journal("attributes " + std::to_string(attributes) + " " + path);
    }
    DateTime last_change(const std::string& path) override {
      i.check(Op::last_change, path);
      return existing(path).changed;
    }
    std::optional<char> last_byte(const std::string& path) override {
      i.check(Op::last_byte, path);
      const std::string& content = existing(path).content;
      if (content.empty()) return std::nullopt;
      return content.back();
    }
    SimFile& existing(const std::string& path) {
      auto f = i.sim.files.find(path);
      if (f == i.sim.files.end()) throw PlatformError("file not found: " + path);
      return f->second;
    }
  };

  struct Programs final : kiosk::Programs {
    Impl& i;
    explicit Programs(Impl& impl) : i(impl) {}
    void start(const std::string& program, const std::optional<std::string>& argument,
               WindowStyle style) override {
      i.check(Op::start, program);
      i.sim.starts.push_back({i.now, program, argument, style});
      i.journal("start " + i.sim.starts.back().command_line());
    }
    void start(const std::string& program, const std::vector<std::string>& arguments,
               WindowStyle style) override {
      i.check(Op::start, program);
      // The list form stores no single argument, only `arguments`.
      i.sim.starts.push_back({i.now, program, std::nullopt, style, arguments});
      i.journal("start " + i.sim.starts.back().command_line());
    }
    void send_keys(const std::string& keys) override {
      // For send_keys the failure target is the key text.
      i.check(Op::send_keys, keys);
      i.sim.keys.emplace_back(i.now, keys);
      i.journal("keys " + keys);
    }
  };

  struct Serial final : kiosk::SerialPort {
    Impl& i;
    explicit Serial(Impl& impl) : i(impl) {}
    void set_rts_enable(bool on) override {
      i.rts = on;
      i.journal(on ? "serial rts on" : "serial rts off");
    }
    void set_dtr_enable(bool on) override {
      i.dtr = on;
      i.journal(on ? "serial dtr on" : "serial dtr off");
    }
    void set_port_open(bool open) override {
      if (open) {
        // Opening an open port throws before any injected failure is consulted; closing never
        // fails.
        if (i.port_open) throw PlatformError("port already open");
        i.check(Op::serial_open, "");
      }
      i.port_open = open;
      // Bytes waiting are dropped on both open and close.
      i.queue.clear();
      i.journal(open ? "serial open" : "serial close");
    }
    bool port_open() override { return i.port_open; }
    int comm_event() override { return i.comm_event; }
    int in_buffer_count() override { return static_cast<int>(i.queue.size()); }
    // Drains the queue: a second call returns empty until more bytes arrive.
    std::string input() override { return std::exchange(i.queue, {}); }
    void set_on_comm(std::function<void()> handler) override { i.on_comm = std::move(handler); }
  };

  struct Dialler final : kiosk::Dialler {
    Impl& i;
    explicit Dialler(Impl& impl) : i(impl) {}
    bool find_window(const std::string& title) override {
      // Exact title match after lowering both sides.
      const std::string wanted = lower(title);
      return std::any_of(i.sim.window_titles.begin(), i.sim.window_titles.end(),
                         [&](const std::string& t) { return lower(t) == wanted; });
    }
  };

  struct Sound final : kiosk::Sound {
    Impl& i;
    explicit Sound(Impl& impl) : i(impl) {}
    void play(const std::string& wav_path) override {
      i.sim.sounds.push_back(wav_path);
      i.journal("sound " + wav_path);
    }
  };

  struct Diagnostics final : kiosk::Diagnostics {
    Impl& i;
    explicit Diagnostics(Impl& impl) : i(impl) {}

   protected:
    void write_line(const std::string& line) override {
      i.sim.diagnostics.push_back(line);
      i.journal("diagnostic " + line);
    }
  };

  struct Hashes final : kiosk::PasswordHashes {
    Impl& i;
    explicit Hashes(Impl& impl) : i(impl) {}
    bool valid(const std::string& hash) override {
      ++i.sim.hashes_computed;
      // Only keys of password_hashes are valid; each call counts as one hash computed.
      return i.sim.password_hashes.count(hash) > 0;
    }
    bool matches(const std::string& text, const std::string& hash) override {
      ++i.sim.hashes_computed;
      auto known = i.sim.password_hashes.find(hash);
      return known != i.sim.password_hashes.end() && known->second == text;
    }
  };

  struct Loop final : kiosk::EventLoop {
    Impl& i;
    explicit Loop(Impl& impl) : i(impl) {}
    void yield() override { i.yield(); }
    // At most one work waits; a newer one replaces it, as the interface allows.
    void beside(SlowWork work) override {
      if (i.working)
        i.waiting = std::move(work);  // replaces an older one still waiting
      else
        i.start_slow_work(std::move(work));
    }
  };

  struct Host final : kiosk::FormHost {
    Impl& i;
    explicit Host(Impl& impl) : i(impl) {}
    void record(const std::string& form, const std::string& op) {
      i.sim.window_ops.push_back({i.now, form, op});
      i.journal(op + " " + form);
    }
    void created(Form& form) override {
      i.check(Op::created, form.name());
      i.seen[form.name()] = form.state();
      record(form.name(), "created");
    }
    void destroyed(Form& form) override {
      i.seen.erase(form.name());
      record(form.name(), "destroyed");
    }
    void form_changed(Form& form) override {
      const FormState& now = form.state();
      // A form never told as created gets a default record here.
      FormState& was = i.seen[form.name()];
      i.check(Op::form_changed, form.name());
      // show() and hide() change the visibility, or nothing when it already is so.
      const bool same = now.visible == was.visible && now.caption == was.caption &&
                        now.window_state == was.window_state && now.left == was.left &&
                        now.top == was.top && now.width == was.width && now.height == was.height;
      // A change that alters nothing is treated as a repeated show() or hide(), so the show and
      // hide injections catch calls that change no visibility.
      if (now.visible && (same || !was.visible)) i.check(Op::show, form.name());
      if (!now.visible && (same || was.visible)) i.check(Op::hide, form.name());
      // The record is updated only after every check passed, so a failed change leaves the host's
      // view as it was.
      const FormState old = std::exchange(was, now);
      if (now.visible != old.visible) record(form.name(), now.visible ? "shown" : "hidden");
      // A visibility change is recorded before a window-state change.
      if (now.window_state != old.window_state) record(form.name(), state_op(now.window_state));
    }
    void control_changed(Form& form, Control&) override {
      i.check(Op::control_changed, form.name());
    }
    void set_topmost(Form& form) override {
      i.check(Op::topmost, form.name());
      record(form.name(), "topmost");
    }
    float screen_width() override { return i.sim.screen_width_twips; }
    float screen_height() override { return i.sim.screen_height_twips; }
    void report_failure(const std::string& message) override {
      i.sim.failures_reported.push_back(message);
      // Failures are recorded with an empty form name.
      i.sim.window_ops.push_back({i.now, "", "failure: " + message});
      i.journal("failure: " + message);
    }
  };

  // Members are built in declaration order, so every service exists, and the state it uses is set,
  // before `platform` takes references to them.
  System system{*this};
  Files files{*this};
  Programs programs{*this};
  Serial serial{*this};
  Dialler dialler{*this};
  Sound sound{*this};
  Loop loop{*this};
  Host host{*this};
  Diagnostics diagnostics{*this};
  Hashes hashes{*this};
  Platform platform{system, files, programs, serial,      dialler,
                    sound,  loop,  host,     diagnostics, hashes};
};

// Impl keeps a reference back to this object to reach its public recorded vectors and files.
SimPlatform::SimPlatform() : impl_(std::make_unique<Impl>(*this)) {}
SimPlatform::~SimPlatform() = default;

Platform& SimPlatform::platform() { return impl_->platform; }

int64_t SimPlatform::now_ms() const { return impl_->now; }

void SimPlatform::set_wall_clock(const DateTime& when, int millis) {
  // The wall clock shows `when` at the current virtual time; later wall time runs on from there.
  impl_->wall_offset_ms = to_wall_ms(when, millis) - impl_->now;
}

// A negative shift sets the wall clock back: -3600 moves it one hour earlier, and virtual time
// stays.
void SimPlatform::shift_wall_clock(int64_t seconds) { impl_->wall_offset_ms += seconds * 1000; }

DateTime SimPlatform::wall_clock() const { return from_wall_ms(impl_->wall_ms()); }

void SimPlatform::at(int64_t ms, std::function<void()> event) {
  // A time already past runs at the next yield; events at equal times keep the order they were
  // given.
  impl_->events.emplace(ms, std::move(event));
}

void SimPlatform::serial_at(int64_t ms, std::string bytes) {
  at(ms, [this, bytes = std::move(bytes)] {
    Impl& i = *impl_;
    // Whether the port is open is checked when the event runs, not when it is scripted.
    if (!i.port_open) return;
    i.queue += bytes;
    i.raise_comm(SerialPort::kEventReceive);
  });
}

void SimPlatform::comm_event_at(int64_t ms, int code) {
  at(ms, [this, code] { impl_->raise_comm(code); });
}

void SimPlatform::serial_arrive_now(std::string bytes) {
  // No receive event is raised; the bytes are seen by the next handler that reads the queue.
  if (impl_->port_open) impl_->queue += bytes;
}

bool SimPlatform::serial_rts() const { return impl_->rts; }
bool SimPlatform::serial_dtr() const { return impl_->dtr; }

std::string SimPlatform::path(std::string_view name) const {
  return program_dir + "\\" + std::string(name);
}

void SimPlatform::put_file(std::string_view name, std::string content, int attributes) {
  // The new file is stamped with the current wall clock.
  files[path(name)] = SimFile{std::move(content), attributes, wall_clock()};
}

bool SimPlatform::has_file(std::string_view name) const { return files.count(path(name)) > 0; }

// A missing file throws std::out_of_range from map::at.
SimFile& SimPlatform::file(std::string_view name) { return files.at(path(name)); }

void SimPlatform::fail(Op op, std::string target, int count) {
  // Replaces any count set before for the same operation and target.
  impl_->failures[{op, std::move(target)}] = count;
}

void SimPlatform::stop_at(int64_t ms) { impl_->stop_at = ms; }

void SimPlatform::stop_when(std::function<bool()> predicate) {
  impl_->stop_when = std::move(predicate);
}

void SimPlatform::attach(Forms& forms) { impl_->forms = &forms; }

// Timers are attached first, so the yields inside the load handler drive them.
Ended SimPlatform::run(Forms& forms, std::string_view start_form) {
  attach(forms);
  try {
    // Loading the start form is an event like any other: a failure that
    // escapes it is reported and ends the program.
    forms.dispatch([&] { forms[start_form].load(); });
  } catch (const ScenarioEnd&) {
    return Ended::scenario;
  } catch (const ProgramEnded&) {
    return Ended::program;
  }
  // Reached only if the load returns without throwing.
  return Ended::scenario;
}

}  // namespace kiosk::sim
