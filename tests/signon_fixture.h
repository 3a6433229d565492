#pragma once
// Every window of the kiosk on the simulated platform, driven by hand: the
// sign-on screens are loaded and clicked directly and the virtual clock runs
// until a given time.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/windows.h"
#include "platform/sim/sim.h"

namespace kiosk {

struct SignOn {
  SignOn() : forms(sim.platform()) {
    add_windows(forms);
    sim.attach(forms);
  }

  // Yields until the virtual clock reaches `ms`.
  void run_until(int64_t ms) {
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
  bool visible(const std::string& form) {
    return forms[form].loaded() && forms[form].state().visible;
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
};

}  // namespace kiosk
