#pragma once
// One kiosk on the simulated platform for the scenario tests: its windows, the
// virtual clock and the recorded effects. A failure report or an operator
// diagnostic that the test did not declare fails the test when the scenario
// is destroyed, so that no test passes over one it never looked for.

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
    const std::vector<std::string> left = unexpected();
    if (left.empty()) return;
    std::string list;
    for (const auto& line : left) list += "\n  " + line;
    ADD_FAILURE() << "the scenario reported what the test did not expect:" << list;
  }

  // A diagnostic line that starts with `start` is expected, any number of times.
  void expect_diagnostic(std::string start) {
    EXPECT_FALSE(start.empty()) << "an empty start would excuse every line";
    diagnostics_expected_.push_back(std::move(start));
  }
  // A failure report that holds `part` is expected, any number of times.
  void expect_failure(std::string part) {
    EXPECT_FALSE(part.empty()) << "an empty part would excuse every report";
    failures_expected_.push_back(std::move(part));
  }
  // The diagnostics and failure reports so far that no expectation covers.
  std::vector<std::string> unexpected() const {
    std::vector<std::string> out;
    for (const auto& line : sim.diagnostics)
      if (std::none_of(diagnostics_expected_.begin(), diagnostics_expected_.end(),
                       [&](const std::string& s) { return line.rfind(s, 0) == 0; }))
        out.push_back("diagnostic: " + line);
    for (const auto& report : sim.failures_reported)
      if (std::none_of(failures_expected_.begin(), failures_expected_.end(),
                       [&](const std::string& s) { return report.find(s) != std::string::npos; }))
        out.push_back("failure: " + report);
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
  std::vector<std::string> diagnostics_expected_;
  std::vector<std::string> failures_expected_;
};

}  // namespace kiosk
