// The simulated platform: virtual time, scripted events, the serial line,
// in-memory files, failure injection and the clock texts.

#include "platform/sim/sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/forms.h"

namespace kiosk {
namespace {

using sim::Ended;
using sim::ScenarioEnd;
using sim::SimPlatform;

// A start form whose load handler yields for ever, as the session cycle does,
// noting the virtual time after each yield.
class Looper : public Form {
 public:
  Looper(Forms& forms, std::vector<int64_t>& times) : Form(forms, "loop"), times_(times) {}

 protected:
  FormDesign design() override { return {}; }
  void form_load() override {
    for (;;) {
      platform().loop.yield();
      times_.push_back(platform().system.monotonic_ms());
    }
  }

 private:
  std::vector<int64_t>& times_;
};

class SimTest : public ::testing::Test {
 protected:
  SimTest() : forms(sim.platform()) { forms.add<Looper>(times); }
  Ended run_until(int64_t ms) {
    sim.stop_at(ms);
    return sim.run(forms, "loop");
  }
  System& sys() { return sim.platform().system; }
  SerialPort& port() { return sim.platform().serial; }
  kiosk::Files& files() { return sim.platform().files; }

  SimPlatform sim;
  Forms forms;
  std::vector<int64_t> times;
};

// With nothing scheduled, each yield sleeps to the next whole second of the wall clock, so the
// Looper records one time per second.
TEST_F(SimTest, AYieldWithNothingPendingSleepsToTheNextWholeSecond) {
  EXPECT_EQ(run_until(60'000), Ended::scenario);
  // Sixty yields return, the last one at the stop time of 60 000 itself; the sixty-first finds the
  // clock at the stop time and ends the scenario.
  EXPECT_EQ(sim.yields, 61) << "one yield per second, and the one that ends the scenario";
  ASSERT_EQ(times.size(), 60u);
  for (size_t k = 0; k < times.size(); ++k) EXPECT_EQ(times[k], 1000 * int64_t(k + 1));

  // The seconds are the wall clock's: set a quarter second past, the steps follow it.
  SimPlatform s;
  std::vector<int64_t> t;
  Forms f(s.platform());
  f.add<Looper>(t);
  // The wall clock is set 250 ms past 10:00:00, so the first whole second is 750 ms away, giving
  // 750, 1750 and 2750. The stop time of 3000 comes before 3750, so the last step is cut short at
  // 3000.
  s.set_wall_clock({2026, 12, 14, 10, 0, 0}, 250);
  s.stop_at(3000);
  s.run(f, "loop");
  EXPECT_EQ(t, (std::vector<int64_t>{750, 1750, 2750, 3000}));
}

// A scripted event wakes a yield early, and the whole-second steps around it stay where they were.
TEST_F(SimTest, ScriptedEventsRunInTimeOrderWithoutSkippingTime) {
  std::vector<std::string> order;
  sim.at(2500, [&] { order.push_back("b@" + std::to_string(sim.now_ms())); });
  sim.at(1200, [&] {
    order.push_back("a@" + std::to_string(sim.now_ms()));
    // Due now: runs in this same yield; in the past: runs at once too.
    sim.at(1200, [&] { order.push_back("a2@" + std::to_string(sim.now_ms())); });
    sim.at(0, [&] { order.push_back("a3@" + std::to_string(sim.now_ms())); });
  });
  sim.at(2500, [&] { order.push_back("c@" + std::to_string(sim.now_ms())); });
  run_until(4000);
  // a3, due at 0, runs before a2, due at 1200, although a2 was added first. Events added during a
  // run are ordered by due time, and b and c, both due at 2500, run in the order they were added.
  EXPECT_EQ(order, (std::vector<std::string>{"a@1200", "a3@1200", "a2@1200", "b@2500", "c@2500"}));
  // 1200 and 2500 are the wake-ups for the events, and the other times are the usual whole seconds
  // up to the stop time.
  EXPECT_EQ(times, (std::vector<int64_t>{1000, 1200, 2000, 2500, 3000, 4000}));
}

TEST_F(SimTest, TheScenarioEndsByTimeOrPredicateOrByTheProgram) {
  // A predicate instead of a stop time: it is checked as time advances, and the run stops with the
  // clock exactly at 2000.
  sim.stop_when([&] { return sim.now_ms() >= 2000; });
  EXPECT_EQ(sim.run(forms, "loop"), Ended::scenario);
  EXPECT_EQ(sim.now_ms(), 2000);

  SimPlatform s;
  std::vector<int64_t> t;
  Forms f(s.platform());
  f.add<Looper>(t);
  // end_program from an event at 1500 wins over the later stop time of 10 000, reports
  // Ended::program and leaves the clock at 1500.
  s.at(1500, [&] { s.platform().system.end_program(); });
  s.stop_at(10'000);
  EXPECT_EQ(s.run(f, "loop"), Ended::program);
  EXPECT_EQ(s.now_ms(), 1500);

  // A start form whose load handler returns ends the scenario too.
  SimPlatform quick;
  Forms g(quick.platform());
  // Returns overrides only design, so its load handler is the base one.
  struct Returns : Form {
    using Form::Form;
    FormDesign design() override { return {}; }
  };
  g.add<Returns>("returns");
  EXPECT_EQ(quick.run(g, "returns"), Ended::scenario);
  EXPECT_TRUE(g["returns"].loaded());
}

TEST_F(SimTest, SerialBytesArriveOnlyWhileThePortIsOpen) {
  std::vector<std::pair<int, std::string>> received;
  port().set_on_comm([&] { received.emplace_back(port().comm_event(), port().input()); });
  // The port is still closed here, so this byte never reaches the handler.
  sim.serial_at(1000, "\xF8");  // closed: lost
  sim.at(1500, [&] {
    port().set_rts_enable(true);
    port().set_dtr_enable(true);
    port().set_port_open(true);
  });
  // Both bytes arrive in one batch, which the handler sees as comm_event 2 with the two bytes as
  // its input.
  sim.serial_at(2000, "\xF8\xFE");
  sim.comm_event_at(2500, 1008);
  sim.at(3000, [&] { port().set_port_open(false); });
  sim.serial_at(3500, "\xF8");
  // The byte at 3500 and event 1004 both come after the close at 3000, so neither reaches the
  // handler.
  sim.comm_event_at(3600, 1004);
  run_until(5000);
  // Only the two deliveries made while the port was open are recorded: the data batch, and the
  // bare event 1008 with empty input.
  EXPECT_EQ(received, (std::vector<std::pair<int, std::string>>{{2, "\xF8\xFE"}, {1008, ""}}));
  // RTS and DTR still read as set after the port has been closed.
  EXPECT_TRUE(sim.serial_rts());
  EXPECT_TRUE(sim.serial_dtr());
  EXPECT_FALSE(port().port_open());
}

TEST_F(SimTest, OpeningAnOpenOrFailingPortThrowsAndClosingDropsTheQueue) {
  // A count of 1 makes only the next serial open fail; that open throws and leaves the port
  // closed, and the retry succeeds.
  sim.fail(sim::Op::serial_open, "", 1);
  EXPECT_THROW(port().set_port_open(true), PlatformError);
  EXPECT_FALSE(port().port_open());
  port().set_port_open(true);
  // Opening a port that is already open throws, and the port stays open.
  EXPECT_THROW(port().set_port_open(true), PlatformError);
  EXPECT_TRUE(port().port_open());

  sim.serial_arrive_now("\x01\x02");
  EXPECT_EQ(port().in_buffer_count(), 2);
  port().set_port_open(false);
  port().set_port_open(true);
  // The two queued bytes are discarded by the close, not carried over to the next opening.
  EXPECT_EQ(port().in_buffer_count(), 0) << "a fresh opening starts with an empty queue";
}

TEST_F(SimTest, BytesThatArriveDuringTheHandlerFormTheNextBatch) {
  std::vector<std::string> batches;
  int runs = 0;
  port().set_on_comm([&] {
    ++runs;
    bool first = true;
    while (port().in_buffer_count() > 0) {
      batches.push_back(port().input());
      // The byte injected inside the handler is read by the same while loop on its next pass, as a
      // batch of its own. The loop drains the queue, so no second call follows and runs stays at
      // 1.
      if (first) sim.serial_arrive_now("\xFE");
      first = false;
    }
  });
  port().set_port_open(true);
  sim.serial_at(1000, "\xF8\xF8");
  run_until(2000);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(batches, (std::vector<std::string>{"\xF8\xF8", "\xFE"}));
}

TEST_F(SimTest, FilesBehaveLikeADiskWithTimesAndAttributes) {
  const std::string log = sim.path("log.txt");
  // sim.path puts a bare name under the program directory C:\KIOSK.
  EXPECT_EQ(log, "C:\\KIOSK\\log.txt");
  // Reading, setting attributes on or asking the time of a file that does not exist all throw.
  EXPECT_THROW(files().read_whole(log), PlatformError);
  EXPECT_THROW(files().set_attributes(log, kHidden), PlatformError);
  EXPECT_THROW(files().last_change(log), PlatformError);

  // append creates the file on first use.
  files().append(log, "one ");
  sim.shift_wall_clock(90);
  files().append(log, "two");
  EXPECT_EQ(files().read_whole(log), "one two");
  // The default wall clock starts at 10:00:00 on this date (time_text reads 10:00:04 after 4 s in
  // a later test). The 90 s shift therefore stamps the second append at 10:01:30.
  EXPECT_EQ(files().last_change(log), (DateTime{2026, 12, 14, 10, 1, 30}));

  const std::string saved = sim.path("timeleft.txt");
  files().replace(saved, " 419 \r\n");
  files().set_attributes(saved, kHidden | kReadOnly);
  // With kReadOnly set, both replace and append throw.
  EXPECT_THROW(files().replace(saved, " 0 \r\n"), PlatformError);
  EXPECT_THROW(files().append(saved, "x"), PlatformError);
  EXPECT_EQ(files().read_whole(saved), " 419 \r\n") << "read-only files can be read";
  // Dropping kReadOnly while keeping kHidden is enough to allow writing again.
  files().set_attributes(saved, kHidden);  // writable again
  files().replace(saved, " 238 \r\n");
  // sim.file returns the stored content and attributes directly, bypassing the Files interface.
  EXPECT_EQ(sim.file("timeleft.txt").content, " 238 \r\n");
  EXPECT_EQ(sim.file("timeleft.txt").attributes, kHidden);
}

TEST_F(SimTest, InjectedFailuresCountDownPerOperationAndTarget) {
  sim.put_file("pail.ini", "180\r\n");
  sim.put_file("dun.txt", "Net\r\n");
  // Two failures for reads of pail.ini only; reads of other files are unaffected.
  sim.fail(sim::Op::read, "pail.ini", 2);
  // An empty target applies to every program started, and a count of -1 keeps failing until the
  // count is set again. Both starts below fail even though their targets differ.
  sim.fail(sim::Op::start, "", -1);
  auto reads = [&](const char* name) {
    try {
      files().read_whole(sim.path(name));
      return true;
    } catch (const PlatformError&) {
      return false;
    }
  };
  EXPECT_FALSE(reads("pail.ini"));
  EXPECT_TRUE(reads("dun.txt")) << "another target is not touched";
  EXPECT_FALSE(reads("pail.ini"));
  EXPECT_TRUE(reads("pail.ini")) << "the two failures are used up";
  // With no count given, the read fails at least twice here, until a count of 0 clears it.
  sim.fail(sim::Op::read, "dun.txt");
  EXPECT_FALSE(reads("dun.txt"));
  EXPECT_FALSE(reads("dun.txt"));
  sim.fail(sim::Op::read, "dun.txt", 0);
  EXPECT_TRUE(reads("dun.txt"));

  Programs& programs = sim.platform().programs;
  EXPECT_THROW(programs.start(sim.path("z.exe"), "a", WindowStyle::hidden), PlatformError);
  EXPECT_THROW(programs.start("rundll", std::nullopt, WindowStyle::hidden), PlatformError);
  // Starts that fail are not recorded.
  EXPECT_TRUE(sim.starts.empty());
  sim.fail(sim::Op::start, "", 0);
  programs.start(sim.path("z.exe"), "two words", WindowStyle::hidden);
  programs.start(sim.path("z.exe"), "", WindowStyle::hidden);
  programs.start(sim.path("vorlund.exe"), std::nullopt, WindowStyle::minimized_focus);
  ASSERT_EQ(sim.starts.size(), 3u);
  // The command line is the path, a space and the arguments. Empty arguments keep the trailing
  // space, and std::nullopt adds no space.
  EXPECT_EQ(sim.starts[0].command_line(), "C:\\KIOSK\\z.exe two words");
  EXPECT_EQ(sim.starts[1].command_line(), "C:\\KIOSK\\z.exe ");
  EXPECT_EQ(sim.starts[2].command_line(), "C:\\KIOSK\\vorlund.exe");
}

TEST_F(SimTest, AWallClockChangeLeavesMonotonicTimeAlone) {
  sim.at(5000, [&] { sim.shift_wall_clock(-3600); });
  sim.at(7000, [&] { sim.set_wall_clock({2026, 12, 14, 23, 0, 0}); });
  std::vector<std::string> texts;
  sim.at(4000, [&] { texts.push_back(sys().time_text()); });
  sim.at(6000, [&] { texts.push_back(sys().time_text()); });
  sim.at(8000, [&] { texts.push_back(sys().time_text()); });
  run_until(10'000);
  // 4000 ms after 10:00:00 reads 10:00:04. The shift of -3600 s at 5000 gives 09:00:06 at 6000.
  // The wall clock is set to 23:00:00 at 7000, so 8000 reads 23:00:01.
  EXPECT_EQ(texts, (std::vector<std::string>{"10:00:04", "09:00:06", "23:00:01"}));
  EXPECT_EQ(sys().monotonic_ms(), 10'000);
  // The steps still land at 1000 through 10 000, so the Looper records exactly ten times.
  EXPECT_EQ(times.size(), 10u) << "no extra or missing steps across the changes";
}

TEST_F(SimTest, ClockTextsRollOverAtMidnight) {
  struct Case {
    DateTime start;
    std::string date_before, date_after;
  };
  const std::vector<Case> cases = {
      {{2026, 12, 31, 23, 59, 58}, "12-31-2026", "01-01-2027"},
      {{2028, 2, 28, 23, 59, 58}, "02-28-2028", "02-29-2028"},
      {{2027, 2, 28, 23, 59, 58}, "02-28-2027", "03-01-2027"},
      {{2100, 2, 28, 23, 59, 58}, "02-28-2100", "03-01-2100"},
  };
  for (const Case& c : cases) {
    SimPlatform s;
    System& clock = s.platform().system;
    s.set_wall_clock(c.start, 500);
    EXPECT_EQ(clock.date_text(), c.date_before);
    EXPECT_EQ(clock.time_text(), "23:59:58");
    // 23:59:58 plus the 500 ms given to set_wall_clock is 86 398.5 s.
    EXPECT_FLOAT_EQ(clock.seconds_since_midnight(), 86398.5f);
    s.platform().loop.yield();  // to 23:59:59
    s.platform().loop.yield();  // to midnight
    // Monotonic time is 500 ms to the first whole second plus 1000 ms to midnight.
    EXPECT_EQ(s.now_ms(), 1500);
    EXPECT_EQ(clock.time_text(), "00:00:00");
    EXPECT_EQ(clock.date_text(), c.date_after);
    EXPECT_EQ(clock.seconds_since_midnight(), 0.0f);
  }
}

TEST_F(SimTest, SecondsSinceMidnightNeverRoundsUpToTheNextSecond) {
  // Single precision holds no millisecond near the end of the day.
  for (int second : {59, 43199, 86399}) {
    SimPlatform s;
    // Each case sets the clock to 999 ms past the given second. Near 86 400, adjacent floats are
    // 1/128 s apart, so the nearest float to 86 399.999 is 86 400. The checks require the value to
    // stay within that second and above second + 0.98.
    s.set_wall_clock({2026, 12, 14, 0, 0, 0}, second * 1000 + 999);
    const float t = s.platform().system.seconds_since_midnight();
    EXPECT_EQ(static_cast<int>(std::floor(t)), second);
    EXPECT_GT(t, second + 0.98);
  }
}

TEST_F(SimTest, GeneralDateIsShortDateAndLongTimeOrTheDateAloneAtMidnight) {
  // The format is month/day/two-digit year with no leading zeros, then a 12-hour time. Exactly
  // midnight shows the date alone, while one second past midnight shows 12:00:01 AM.
  const std::vector<std::pair<DateTime, std::string>> cases = {
      {{1998, 3, 14, 14, 41, 7}, "3/14/98 2:41:07 PM"},
      {{1998, 3, 14, 0, 0, 0}, "3/14/98"},
      {{2005, 11, 2, 0, 0, 1}, "11/2/05 12:00:01 AM"},
      {{2026, 12, 14, 12, 0, 0}, "12/14/26 12:00:00 PM"},
      {{2026, 1, 1, 9, 5, 0}, "1/1/26 9:05:00 AM"},
  };
  for (const auto& [when, text] : cases) EXPECT_EQ(sys().general_date(when), text);
  // Setting general_date_format replaces the built-in formatting.
  sim.general_date_format = [](const DateTime& t) { return std::to_string(t.year); };
  EXPECT_EQ(sys().general_date({1998, 3, 14, 1, 2, 3}), "1998");
}

TEST_F(SimTest, EffectsAreRecordedWithTheirTimes) {
  // The titles that the dialler's find_window searches.
  sim.window_titles = {"Connected To Home Net", "Other"};
  sim.at(1000, [&] {
    sim.platform().programs.send_keys("y");
    sys().beep();
    sim.platform().sound.play("C:\\sounds\\barker3.wav");
  });
  run_until(1000);
  EXPECT_EQ(sim.keys, (std::vector<std::pair<int64_t, std::string>>{{1000, "y"}}));
  EXPECT_EQ(sim.beeps, std::vector<int64_t>{1000});
  EXPECT_EQ(sim.sounds, std::vector<std::string>{"C:\\sounds\\barker3.wav"});
  Dialler& d = sim.platform().dialler;
  // find_window matches a whole title regardless of case; a prefix of a title, or a title with a
  // trailing space, does not match.
  EXPECT_TRUE(d.find_window("connected to home NET"));
  EXPECT_FALSE(d.find_window("Connected To Home"));
  EXPECT_FALSE(d.find_window("Connected To Home Net "));
  // The last four journal entries, which requires the journal to hold at least four.
  const std::vector<std::string> tail(sim.journal.end() - 4, sim.journal.end());
  EXPECT_EQ(tail,
            (std::vector<std::string>{"keys y", "beep", "sound C:\\sounds\\barker3.wav", "yield"}));
}

TEST_F(SimTest, TheHostRecordsWindowOpsAndFailsShowAndHideAsInjected) {
  struct Plain : Form {
    using Form::Form;
    FormDesign design() override { return {}; }
  };
  Form& w = forms.add<Plain>("warn");
  auto ops = [&] {
    std::vector<std::string> out;
    for (const auto& o : sim.window_ops) out.push_back(o.op + " " + o.form);
    sim.window_ops.clear();
    return out;
  };
  w.show();
  // The second show of a form that is already visible records no new operation, so the list below
  // holds a single "shown warn".
  w.show();
  w.set_window_state(WindowState::minimized);
  w.set_topmost();
  w.hide();
  w.unload();
  EXPECT_EQ(ops(), (std::vector<std::string>{"created warn", "shown warn", "minimized warn",
                                             "topmost warn", "hidden warn", "destroyed warn"}));
  // "show" and "hide" fail the operation whether or not visibility changes.
  sim.fail(sim::Op::hide, "warn");
  EXPECT_THROW(w.hide(), PlatformError) << "a hide that loads and finds it hidden";
  EXPECT_TRUE(w.loaded());
  w.show();
  EXPECT_THROW(w.hide(), PlatformError);
  EXPECT_TRUE(w.visible());
  // set_caption is not affected by the failure injected for hide.
  w.set_caption("other");  // not a hide
  // A count of 0 clears the hide failure, so the hide below succeeds.
  sim.fail(sim::Op::hide, "warn", 0);
  sim.fail(sim::Op::show, "warn");
  EXPECT_THROW(w.show(), PlatformError);
  w.hide();
  EXPECT_THROW(w.show(), PlatformError);
  EXPECT_FALSE(w.visible());
  sim.fail(sim::Op::topmost, "warn");
  EXPECT_THROW(w.set_topmost(), PlatformError);
}

}  // namespace
}  // namespace kiosk
