#pragma once
// One kiosk on the simulated platform for the scenario tests: its windows, the
// virtual clock and the recorded effects. When the scenario is destroyed, a
// failure report or an operator diagnostic that the test did not declare
// fails the test, so that no test passes over one it never looked for; so
// does one that the test expected and that never came, so that a test whose
// injected fault misses does not pass either.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/windows.h"
#include "platform/sim/sim.h"

namespace kiosk {

class Scenario {
 public:
  // Every window of the kiosk.
  Scenario() : Scenario(add_windows) {}
  // Only the windows that `add` adds.
  explicit Scenario(const std::function<void(Forms&)>& add) : forms(sim.platform()) {
    add(forms);
    sim.attach(forms);
  }
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;
  virtual ~Scenario() {
    report("the scenario reported what the test did not expect:", unexpected());
    report("the test expected what the scenario never reported:", missing());
  }

  // A diagnostic line that starts with `start` must come, once or more.
  void expect_diagnostic(std::string start) { declare(diagnostics_, std::move(start), true); }
  // A failure report that holds `part` must come, once or more.
  void expect_failure(std::string part) { declare(failures_, std::move(part), true); }
  // The same for what may come or not, as the timing of the run decides.
  void allow_diagnostic(std::string start) { declare(diagnostics_, std::move(start), false); }
  void allow_failure(std::string part) { declare(failures_, std::move(part), false); }

  // The diagnostics and failure reports so far that no declaration covers.
  std::vector<std::string> unexpected() const {
    std::vector<std::string> out;
    for (const auto& line : sim.diagnostics)
      if (std::none_of(diagnostics_.begin(), diagnostics_.end(),
                       [&](const Declared& d) { return starts(line, d.text); }))
        out.push_back("diagnostic: " + line);
    for (const auto& report : sim.failures_reported)
      if (std::none_of(failures_.begin(), failures_.end(),
                       [&](const Declared& d) { return holds(report, d.text); }))
        out.push_back("failure: " + report);
    return out;
  }
  // The expected diagnostics and failure reports that have not come so far.
  std::vector<std::string> missing() const {
    std::vector<std::string> out;
    for (const auto& d : diagnostics_)
      if (d.must_come &&
          std::none_of(sim.diagnostics.begin(), sim.diagnostics.end(),
                       [&](const std::string& line) { return starts(line, d.text); }))
        out.push_back("diagnostic: " + d.text);
    for (const auto& d : failures_)
      if (d.must_come &&
          std::none_of(sim.failures_reported.begin(), sim.failures_reported.end(),
                       [&](const std::string& report) { return holds(report, d.text); }))
        out.push_back("failure: " + d.text);
    return out;
  }

  // Runs the program from its start form until the virtual clock reaches `ms`
  // or the program ends itself.
  sim::Ended run_until(int64_t ms, std::string_view start_form = "pail") {
    sim.stop_at(ms);
    return sim.run(forms, start_form);
  }
  // Runs until the first session has ended: its clean-up sends the keystroke.
  void run_session() {
    sim.stop_when([this] { return !sim.keys.empty(); });
    sim.run(forms);
  }
  // Yields until the virtual clock reaches `ms`, for windows loaded by hand.
  void yield_until(int64_t ms) {
    sim.stop_at(ms);
    try {
      for (;;) sim.platform().loop.yield();
    } catch (const sim::ScenarioEnd&) {
    }
  }
  // Runs `action` as the event loop would run a click or a tick.
  void event(const std::function<void()>& action) { forms.dispatch(action); }

  void click(const std::string& form, const std::string& control) {
    event([&] { forms[form].control(control).click(); });
  }

  bool loaded(const std::string& form) { return forms[form].loaded(); }
  // Loaded and shown; a form that is not loaded stays so.
  bool visible(const std::string& form) {
    return forms[form].loaded() && forms[form].state().visible;
  }
  // How often `entry` stands in the journal.
  int64_t count(const std::string& entry) const {
    return std::count(sim.journal.begin(), sim.journal.end(), entry);
  }
  // The times of a window operation ("shown", "created", ...) on `form`.
  std::vector<int64_t> ops(const std::string& form, const std::string& op) const {
    std::vector<int64_t> at;
    for (const auto& o : sim.window_ops)
      if (o.form == form && o.op == op) at.push_back(o.at_ms);
    return at;
  }

  // Window operations of the journal, "shown screen1" and the like, in order.
  std::vector<std::string> window_journal() const {
    std::vector<std::string> out;
    for (const auto& e : sim.journal)
      for (const char* op : {"shown ", "hidden ", "created ", "destroyed "})
        if (e.rfind(op, 0) == 0) out.push_back(e);
    return out;
  }
  // The position of an entry of the window journal; -1 when missing.
  int position(const std::string& entry, int from = 0) const {
    const auto j = window_journal();
    auto it = std::find(j.begin() + std::min<size_t>(from, j.size()), j.end(), entry);
    return it == j.end() ? -1 : static_cast<int>(it - j.begin());
  }

  sim::SimPlatform sim;
  Forms forms;

 private:
  struct Declared {
    std::string text;
    bool must_come;
  };
  static bool starts(const std::string& line, const std::string& start) {
    return line.rfind(start, 0) == 0;
  }
  static bool holds(const std::string& report, const std::string& part) {
    return report.find(part) != std::string::npos;
  }
  static void declare(std::vector<Declared>& to, std::string text, bool must_come) {
    EXPECT_FALSE(text.empty()) << "an empty declaration would cover every line";
    to.push_back({std::move(text), must_come});
  }
  static void report(const char* what, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    std::string list;
    for (const auto& line : lines) list += "\n  " + line;
    ADD_FAILURE() << what << list;
  }

  std::vector<Declared> diagnostics_;
  std::vector<Declared> failures_;
};

}  // namespace kiosk
