// The window model: load/show/hide/unload, implicit loads, timers in virtual
// time, frame geometry and the event boundary.

#include "platform/forms.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/sim/sim.h"
#include "tests/scenario.h"

namespace kiosk {
namespace {

using sim::SimPlatform;

// A form whose design and handlers the test sets; it notes every load and
// unload in a shared log.
class TestForm : public Form {
 public:
  TestForm(Forms& forms, std::string name, std::vector<std::string>& log)
      : Form(forms, std::move(name)), log_(log) {}

  FormDesign layout;
  std::function<void()> on_load, on_unload;
  int loads = 0, unloads = 0;

 protected:
  FormDesign design() override { return layout; }
  void form_load() override {
    ++loads;
    log_.push_back("load " + name());
    if (on_load) on_load();
    log_.push_back("loaded " + name());
  }
  void form_unload() override {
    ++unloads;
    log_.push_back("unload " + name());
    if (on_unload) on_unload();
  }

 private:
  std::vector<std::string>& log_;
};

ControlDesign timer(std::string name, int interval_ms, std::function<void()> tick) {
  ControlDesign c;
  c.name = std::move(name);
  c.kind = ControlKind::timer;
  c.interval_ms = interval_ms;
  c.on_timer = std::move(tick);
  return c;
}

ControlDesign label(std::string name, std::string caption) {
  ControlDesign c;
  c.name = std::move(name);
  c.caption = std::move(caption);
  return c;
}

// Only the test forms, none of the kiosk's windows.
void no_windows(Forms&) {}

class FormsTest : public ::testing::Test, public Scenario {
 protected:
  // Passing no_windows leaves a and b as the only forms, so window-operation counts and the log
  // see nothing else.
  FormsTest() : Scenario(no_windows) {
    a.layout.caption = "A design";
    a.layout.controls.push_back(label("Label1", "design text"));
  }

  int ops(const std::string& form, const std::string& op) const {
    return static_cast<int>(Scenario::ops(form, op).size());
  }

  // The log is declared before a and b because each TestForm keeps a reference to it from its
  // constructor; members are built in declaration order.
  std::vector<std::string> log;
  TestForm& a = forms.add<TestForm>("a", log);
  TestForm& b = forms.add<TestForm>("b", log);
};

TEST_F(FormsTest, UsingAMemberOfAnUnloadedFormLoadsItFirstAndOnce) {
  // Every member use loads the form, visibility tests and hides included.
  const std::vector<std::pair<const char*, std::function<void(Form&)>>> uses = {
      {"visible", [](Form& f) { EXPECT_FALSE(f.visible()); }},
      {"hide", [](Form& f) { f.hide(); }},
      {"caption", [](Form& f) { EXPECT_EQ(f.caption(), "A design"); }},
      {"control", [](Form& f) { EXPECT_EQ(f.control("Label1").caption(), "design text"); }},
      {"handle", [](Form& f) { EXPECT_NE(f.handle(), 0u); }},
      {"left", [](Form& f) { f.left(); }},
  };
  // Each use starts from an unloaded a, so each must load it exactly once and leave it hidden; a
  // failing case is named by the streamed label.
  for (const auto& [what, use] : uses) {
    a.unload();
    const int loads = a.loads;
    use(a);
    EXPECT_TRUE(a.loaded()) << what;
    EXPECT_EQ(a.loads, loads + 1) << what;
    EXPECT_FALSE(a.state().visible) << what;
  }
}

TEST_F(FormsTest, LoadHandlersRunNestedAtOnce) {
  // a's load handler uses its own members (no second load) and b's (b loads
  // inside a's handler, before a's handler goes on).
  a.on_load = [&] {
    a.set_caption("set in load");
    EXPECT_FALSE(a.visible());
    b.caption();
    log.push_back("after b");
  };
  // The expected log shows nesting: b's whole load runs inside a's handler, between "load a" and
  // "loaded a", and a's own members there cause no second load.
  a.show();
  EXPECT_EQ(log, (std::vector<std::string>{"load a", "load b", "loaded b", "after b", "loaded a"}));
  EXPECT_EQ(a.loads, 1);
  EXPECT_TRUE(a.visible());
  EXPECT_EQ(a.caption(), "set in load");

  // Showing or loading a loaded form runs no load handler again.
  a.hide();
  // Hiding and showing again adds a "shown" operation but no "created" one: one window, shown
  // twice.
  a.show();
  a.load();
  EXPECT_EQ(a.loads, 1);
  EXPECT_EQ(ops("a", "created"), 1);
  EXPECT_EQ(ops("a", "shown"), 2);
}

// Nothing reaches the simulated host: window_ops stays empty and no handler runs.
TEST_F(FormsTest, UnloadOfAnUnloadedFormDoesNothing) {
  a.unload();
  EXPECT_EQ(a.unloads, 0);
  EXPECT_FALSE(a.loaded());
  EXPECT_TRUE(sim.window_ops.empty());
}

TEST_F(FormsTest, UnloadRunsItsHandlerAndTheNextUseStartsFromTheDesign) {
  a.show();
  a.set_caption("changed");
  a.set_left(999);
  a.control("Label1").set_caption("changed too");
  const uint32_t first_handle = a.handle();
  // The unload handler still sees the loaded form and may use it.
  a.on_unload = [&] {
    EXPECT_TRUE(a.loaded());
    a.hide();
  };
  // After unload the runtime changes are gone: the next member use reloads from layout, so
  // caption, position and label text return to their design values.
  a.unload();
  EXPECT_EQ(a.unloads, 1);
  EXPECT_FALSE(a.loaded());
  EXPECT_TRUE(a.controls().empty());
  EXPECT_EQ(ops("a", "destroyed"), 1);

  EXPECT_EQ(a.control("Label1").caption(), "design text");
  EXPECT_EQ(a.caption(), "A design");
  // The design sets no client position, so the frame sits one border width to the left of the
  // client area.
  EXPECT_EQ(a.left(), -kFrameBorder);
  EXPECT_FALSE(a.visible());
  // A reload creates a new window, so it gets a new handle.
  EXPECT_NE(a.handle(), first_handle);
  EXPECT_EQ(a.loads, 2);
}

// Trace: load at 200 gives ticks at 700 and 1200; disabled at 1300; re-enabled at 1450 gives 1950;
// the interval set at 2000 counts from 2000, so 2300 and 2600, not 2250; unload at 2700 drops
// 2900; load at 3100 gives 3600; 4100 is past 3800.
TEST_F(FormsTest, TimersTickFromTheLoadWhileLoadedVisibleOrNot) {
  std::vector<int64_t> ticks;
  a.layout.controls.push_back(timer("Timer1", 500, [&] { ticks.push_back(sim.now_ms()); }));
  sim.at(200, [&] { a.load(); });  // loaded, never shown
  sim.at(1300, [&] { a.control("Timer1").set_enabled(false); });
  sim.at(1450, [&] { a.control("Timer1").set_enabled(true); });
  sim.at(2000, [&] { a.control("Timer1").set_interval(300); });
  sim.at(2700, [&] { a.unload(); });
  sim.at(3100, [&] { a.load(); });
  yield_until(3800);
  EXPECT_EQ(ticks, (std::vector<int64_t>{700, 1200, 1950, 2300, 2600, 3600}));
}

TEST_F(FormsTest, DisabledOrZeroIntervalTimersNeverTick) {
  int ticks = 0;
  a.layout.controls.push_back(timer("Off", 100, [&] { ++ticks; }));
  a.layout.controls.back().enabled = false;
  a.layout.controls.push_back(timer("Zero", 0, [&] { ++ticks; }));
  a.load();
  yield_until(5000);
  EXPECT_EQ(ticks, 0);
  // An empty next_timer_due means no timer was scheduled at all, not only that none fired.
  EXPECT_FALSE(forms.next_timer_due().has_value());
}

TEST_F(FormsTest, ATimerThatUnloadsItsOwnFormEndsItsTimers) {
  int first = 0, second = 0;
  // Captures larger than the small-object buffer live with the handler: a
  // handler destroyed while it runs shows up under the address sanitizer.
  const std::string tag(64, 't');
  // Both timers are due at 1000; Timer1 runs first and unloads a, so Timer2's tick at the same
  // moment must be dropped.
  a.layout.controls.push_back(timer("Timer1", 1000, [&, tag] {
    ++first;
    a.unload();
    EXPECT_EQ(tag.size(), 64u);
  }));
  a.layout.controls.push_back(timer("Timer2", 1000, [&] { ++second; }));
  a.load();
  yield_until(5000);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0) << "a tick due at the same time must not outlive the unload";
  EXPECT_EQ(a.unloads, 1);
  EXPECT_FALSE(a.loaded());
}

// Both handlers unload the form that owns the control whose event is running; the 64-character
// capture makes any use of a destroyed handler visible to the address sanitizer.
TEST_F(FormsTest, AClickOrChangeThatUnloadsItsOwnFormIsSafe) {
  const std::string tag(64, 'c');
  ControlDesign button = label("Command1", "Go");
  button.kind = ControlKind::button;
  button.on_click = [&, tag] {
    b.show();
    a.unload();
    EXPECT_EQ(tag.size(), 64u);
  };
  ControlDesign text = label("Text1", "");
  text.kind = ControlKind::text_box;
  text.on_change = [&, tag] {
    a.unload();
    EXPECT_EQ(tag.size(), 64u);
  };
  a.layout.controls = {button, text};
  a.show();
  a.control("Command1").click();
  EXPECT_FALSE(a.loaded());
  EXPECT_TRUE(b.visible());
  // a.control reloads a from its design; set_text then fires on_change, which unloads a again,
  // hence two unloads in all.
  a.control("Text1").set_text("x");
  EXPECT_FALSE(a.loaded());
  EXPECT_EQ(a.unloads, 2);
}

// Trace, at 15 twips per pixel: fixed_single adds 45 twips on each side and 330 above the client
// area, so 60-45=15, 6615-330=6285, 1965+90=2055, 525+375=900; with no border the frame is the
// client area; maximized fills the 12000 x 9000 screen.
TEST_F(FormsTest, FrameAndClientGeometryFollowTheBorder) {
  struct Case {
    BorderStyle border;
    WindowState state;
    float frame_left, frame_top, frame_width, frame_height;
  };
  // Client area 1965 x 525 at 60, 6615 (131 x 35 pixels at 4, 441).
  const std::vector<Case> cases = {
      {BorderStyle::fixed_single, WindowState::normal, 15, 6285, 2055, 900},
      {BorderStyle::none, WindowState::normal, 60, 6615, 1965, 525},
      {BorderStyle::none, WindowState::maximized, 0, 0, 12000, 9000},
  };
  for (const Case& c : cases) {
    a.unload();
    a.layout.border = c.border;
    a.layout.window_state = c.state;
    a.layout.client_left = 60;
    a.layout.client_top = 6615;
    a.layout.client_width = 1965;
    a.layout.client_height = 525;
    // border*10+state gives each case a distinct number for failure messages.
    const int where = static_cast<int>(c.border) * 10 + static_cast<int>(c.state);
    EXPECT_EQ(a.left(), c.frame_left) << where;
    EXPECT_EQ(a.top(), c.frame_top) << where;
    EXPECT_EQ(a.width(), c.frame_width) << where;
    EXPECT_EQ(a.height(), c.frame_height) << where;
    // Only the normal state is checked against the design's client area; a maximized frame fills
    // the screen.
    if (c.state == WindowState::normal) {
      EXPECT_EQ(a.client_left(), 60) << where;
      EXPECT_EQ(a.client_top(), 6615) << where;
      EXPECT_EQ(a.client_width(), 1965) << where;
      EXPECT_EQ(a.client_height(), 525) << where;
    }
  }
  // Setting the frame moves the client area with it; half twips are kept.
  a.unload();
  a.layout.border = BorderStyle::fixed_single;
  a.layout.window_state = WindowState::normal;
  // Width 7530 leaves a client width of 7530-90=7440, and centring gives (12000-7530)/2=2235.
  a.set_width(7530);
  a.set_left((sim.screen_width_twips - a.width()) / 2);
  EXPECT_EQ(a.left(), 2235);
  // The client area follows the frame by the same 45-twip border, so the half twip is kept:
  // 2235.5+45=2280.5.
  a.set_left(2235.5f);
  EXPECT_EQ(a.client_left(), 2280.5f);
  EXPECT_EQ(a.client_width(), 7440);
}

TEST_F(FormsTest, AFailedWindowOperationLeavesTheWindowAsItWas) {
  // sim.fail makes one named operation on form a fail; the window is not created, so no load
  // handler may run.
  sim.fail(sim::Op::created, "a", 1);
  EXPECT_THROW(a.show(), PlatformError);
  EXPECT_FALSE(a.loaded());
  EXPECT_EQ(a.loads, 0) << "no window, no load handler";

  a.show();
  EXPECT_EQ(a.loads, 1);
  sim.fail(sim::Op::form_changed, "a", 1);
  EXPECT_THROW(a.set_caption("new"), PlatformError);
  EXPECT_EQ(a.caption(), "A design");
  sim.fail(sim::Op::hide, "a", 1);
  EXPECT_THROW(a.hide(), PlatformError);
  EXPECT_TRUE(a.visible());
  sim.fail(sim::Op::control_changed, "a", 1);
  EXPECT_THROW(a.control("Label1").set_caption("new"), PlatformError);
  EXPECT_EQ(a.control("Label1").caption(), "design text");
  // Each injection was for one call: the same operations now go through.
  a.set_caption("new");
  a.hide();
  EXPECT_EQ(a.caption(), "new");
  EXPECT_FALSE(a.visible());
}

TEST_F(FormsTest, TheEventBoundaryReportsAFailureAndEndsTheProgram) {
  bool after_failure = false, later_event = false;
  // a's load handler yields forever, so the form never finishes loading; only the boundary can end
  // the run.
  a.on_load = [&] {
    for (;;) sim.platform().loop.yield();
  };
  // The read of a missing file throws inside this event; the boundary reports it and ends the
  // program, so the following line never runs.
  sim.at(1000, [&] {
    sim.platform().files.read_whole(sim.path("missing.txt"));
    after_failure = true;
  });
  sim.at(2000, [&] { later_event = true; });
  // expect_failure marks the report naming missing.txt as wanted, where the scenario would
  // otherwise fail the test on it.
  expect_failure("missing.txt");
  EXPECT_EQ(run_until(60'000, "a"), sim::Ended::program);
  EXPECT_FALSE(after_failure);
  EXPECT_FALSE(later_event);
  // The clock stops at the failing event, so the event at 2000 never runs.
  EXPECT_EQ(sim.now_ms(), 1000);
  ASSERT_EQ(sim.failures_reported.size(), 1u);
  EXPECT_NE(sim.failures_reported[0].find("missing.txt"), std::string::npos);
  EXPECT_EQ(a.unloads, 0) << "ending the program runs no unload handler";

  // A skipping handler never reaches the boundary.
  // (The scenario fails the test on any report.)
  Scenario quiet(no_windows);
  quiet.event([&] { skip_on_failure([&] { quiet.sim.platform().files.read_whole("x"); }); });
}

// The host fails while it shows the failure (no display left, no memory): the
// operator still has the line on stderr, and the program still ends.
TEST(EventBoundary, AHostThatCannotShowTheFailureStillEndsTheProgram) {
  // A host whose window operations do nothing and whose report_failure records the message and
  // then throws through the fail callback.
  struct BrokenHost : FormHost {
    std::function<void()> fail;
    std::vector<std::string> shown;
    void created(Form&) override {}
    void destroyed(Form&) override {}
    void form_changed(Form&) override {}
    void control_changed(Form&, Control&) override {}
    void set_topmost(Form&) override {}
    float screen_width() override { return 0; }
    float screen_height() override { return 0; }
    void report_failure(const std::string& message) override {
      shown.push_back(message);
      fail();
    }
  };
  // One case throws a PlatformError and the other a std::bad_alloc, so the boundary must cope with
  // both kinds of exception thrown while it reports.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"platform", [] { throw PlatformError("no display"); }},
      {"other", [] { throw std::bad_alloc(); }},
  };
  for (const auto& [name, fail] : cases) {
    SCOPED_TRACE(name);
    SimPlatform sim;
    Platform& s = sim.platform();
    BrokenHost host;
    host.fail = fail;
    // The simulation's parts are reused, with only the form host replaced by BrokenHost.
    Platform platform{s.system, s.files, s.programs, s.serial,      s.dialler,
                      s.sound,  s.loop,  host,       s.diagnostics, s.hashes};
    Forms forms(platform);
    ::testing::internal::CaptureStderr();
    // Even though the host throws while showing the message, ProgramEnded still comes out of
    // dispatch, and stderr gets the same line that the host recorded.
    EXPECT_THROW(forms.dispatch([] { throw PlatformError("port gone"); }), sim::ProgramEnded);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "The kiosk stopped: port gone\n");
    EXPECT_EQ(host.shown, std::vector<std::string>{"The kiosk stopped: port gone"});
  }
}

}  // namespace
}  // namespace kiosk
