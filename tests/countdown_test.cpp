// The countdown and the saved time, run in virtual time on the simulated platform.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/item_file.h"
#include "tests/scenario.h"

namespace kiosk {
namespace {

constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kYellow = 0x0000FFFF;
constexpr uint32_t kCyan = 0x00FFFF00;

using Saves = std::vector<std::pair<int64_t, std::string>>;

// A kiosk on the simulated platform with the given rate table and saved time.
struct Kiosk : Scenario {
  explicit Kiosk(const std::string& pail_ini, std::optional<std::string> saved = std::nullopt) {
    sim.put_file("pail.ini", pail_ini);
    if (saved) sim.put_file("timeleft.txt", *saved, kHidden | kReadOnly);
  }
  Form& pail() { return forms["pail"]; }
  Form& form(const char* name) { return forms[name]; }
  std::string time_left() { return pail().control("time_left").caption(); }
  uint32_t colour() { return pail().control("time_left").fore_color(); }
  // The seconds that time_left shows (below 100 hours).
  int32_t shown_seconds() {
    const std::string t = time_left();
    return std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 +
           std::stoi(t.substr(6, 2));
  }

  // Runs until the first session has ended (its clean-up sends the keystroke).
  void run_session() {
    sim.stop_when([this] {
      observe();
      return !sim.keys.empty();
    });
    sim.run(forms);
  }
  void run_until(int64_t ms) {
    sim.stop_when([this] {
      observe();
      return false;
    });
    Scenario::run_until(ms);
  }
  // The session's end: its clean-up sends the keystroke in the second of the
  // pass that found nothing remaining.
  int64_t session_end() const { return sim.keys.at(0).first; }

  // Called at every yield: records each write of timeleft.txt.
  void observe() {
    const std::string replace = "replace " + sim.path("timeleft.txt");
    for (; seen < sim.journal.size(); ++seen)
      if (sim.journal[seen] == replace)
        saves.emplace_back(sim.now_ms(), sim.file("timeleft.txt").content);
    if (each_yield) each_yield();
  }

  Saves saves;
  std::function<void()> each_yield;
  std::size_t seen = 0;
};

const char* kRates = "180\r\n00:00:00,60,100,60\r\n";

TEST(Countdown, SavesWhenTheTimeHasFallenByMoreThanTheMinimum) {
  Kiosk k(kRates, " 600 \r\n");
  k.run_session();
  EXPECT_EQ(k.saves, (Saves{{181000, " 419 \r\n"},
                            {362000, " 238 \r\n"},
                            {543000, " 57 \r\n"},
                            {600000, " 0 \r\n"}}));
  EXPECT_EQ(k.session_end(), 600000);
  EXPECT_EQ(k.sim.file("timeleft.txt").attributes, kHidden | kReadOnly);
  // Read-only is lifted for each write and set again after it.
  const std::string path = k.sim.path("timeleft.txt");
  const auto write = std::find(k.sim.journal.begin(), k.sim.journal.end(), "replace " + path);
  ASSERT_NE(write, k.sim.journal.end());
  EXPECT_EQ(*(write - 1), "attributes 2 " + path);
  EXPECT_EQ(*(write + 1), "attributes 3 " + path);
}

TEST(Countdown, SessionLengthFromTheSavedTimeAndTheMinimum) {
  struct Case {
    const char* pail_ini;
    const char* saved;
    int64_t length_ms;
  };
  const Case cases[] = {
      {"180\r\n", " 95 \r\n", 180000},  // raised to min_seconds
      {"0\r\n", " 95 \r\n", 180000},    // 0 stands for 180
      {"180\r\n", "-3 \r\n", 180000},   // below zero still resumes
      {"60\r\n", " 95 \r\n", 95000},   {"60\r\n", " 600", 600000},
  };
  for (const Case& c : cases) {
    Kiosk k(c.pail_ini, c.saved);
    k.expect_diagnostic("pail.ini holds no rate period");
    k.run_session();
    EXPECT_EQ(k.session_end(), c.length_ms) << c.pail_ini << c.saved;
    EXPECT_EQ(k.count("shown screen1"), 1) << "only the next turn waits: " << c.saved;
  }
}

TEST(Countdown, ASessionBoughtInTheWaitIsSavedAtItsStart) {
  // A kill in the session's first min_seconds resumes it; a resumed session
  // is in the file already (see above: nothing written at its start).
  Kiosk k(kRates, " 0 \r\n");
  k.sim.serial_at(2500, std::string(3, '\xF8'));
  k.run_session();
  EXPECT_EQ(k.saves, (Saves{{2500, " 180 \r\n"}, {182000, " 0 \r\n"}}));
}

TEST(Countdown, DollarsInTheWaitAreSavedBeforeTheSessionStartsAndTheStartRecordKeepsItsDate) {
  // A crash between the first dollar and the session's start (the screens
  // going, the timer window coming) resumes what was bought.
  Kiosk k(kRates, " 0 \r\n");
  k.sim.file("timeleft.txt").changed = {2026, 12, 13, 18, 30, 5};
  k.sim.serial_at(2500, "\xF8\xF8\xF8\xF8");
  k.run_session();
  const auto& j = k.sim.journal;
  const auto first_save = std::find(j.begin(), j.end(), "replace " + k.sim.path("timeleft.txt"));
  const auto screens_go = std::find(j.begin(), j.end(), "destroyed screen1");
  ASSERT_NE(screens_go, j.end());
  EXPECT_LT(first_save, screens_go);
  // Saved once, with the dollars; the session's start writes nothing more.
  EXPECT_EQ(k.count("replace " + k.sim.path("timeleft.txt")), 3);
  EXPECT_EQ(k.saves, (Saves{{2500, " 240 \r\n"}, {183000, " 59 \r\n"}, {242000, " 0 \r\n"}}));
  EXPECT_NE(k.sim.file("log.txt").content.find("(Previous session ended: 12/13/26 6:30:05 PM"),
            std::string::npos)
      << k.sim.file("log.txt").content;
}

TEST(Countdown, ADollarThatLiftsTheTimeAboveTheLastSaveIsSavedAtOnce) {
  struct Case {
    int rate;
    int32_t remaining;  // at the pass after the dollar; the last save was 419
    const char* saved;  // at the dollar, 300.5 s into the session, or none
    // The save after it, when the time has fallen by 181 from the last save.
    std::pair<int64_t, std::string> next;
  };
  const Case cases[] = {
      {60, 359, nullptr, {422000, " 238 \r\n"}},
      // 419 left on the session clock: not above the last save
      {119, 418, nullptr, {481000, " 238 \r\n"}},
      {120, 419, " 420 \r\n", {481000, " 239 \r\n"}},
      {600, 899, " 900 \r\n", {481000, " 719 \r\n"}},
  };
  for (const Case& c : cases) {
    Kiosk k("180\r\n00:00:00," + std::to_string(c.rate) + ",100,0\r\n", " 600 \r\n");
    std::optional<int32_t> remaining_after;
    k.sim.serial_at(300500, "\xF8");  // 300 seconds left
    k.sim.at(301001, [&] { remaining_after = k.shown_seconds(); });
    k.run_until(482000);
    ASSERT_TRUE(remaining_after) << c.rate;
    EXPECT_EQ(*remaining_after, c.remaining) << c.rate;
    // Saved at the dollar, not at the next pass a second later, and not
    // again at that pass; the next save counts its fall from this one.
    Saves want{{181000, " 419 \r\n"}};
    if (c.saved) want.emplace_back(300500, c.saved);
    want.push_back(c.next);
    EXPECT_EQ(k.saves, want) << c.rate;
  }
}

// A session clock that went back to 0 at midnight would show a day more
// (24:04:50), or end the session at once.
TEST(Countdown, MidnightAddsADay) {
  Kiosk k(kRates, " 300 \r\n");
  k.sim.set_wall_clock({2026, 12, 14, 23, 59, 50});
  std::string shown;
  k.sim.at(10001, [&] { shown = k.time_left(); });
  k.run_session();
  EXPECT_EQ(shown, "00:04:50");
  EXPECT_EQ(k.session_end(), 300000);  // at 00:04:50
}

TEST(Countdown, TwoMidnightsInOneSession) {
  Kiosk k(kRates, " 90000 \r\n");
  k.sim.set_wall_clock({2026, 12, 14, 23, 59, 50});
  std::optional<int32_t> remaining;
  k.sim.at(86410001, [&] { remaining = k.shown_seconds(); });
  k.run_until(86411000);
  EXPECT_EQ(remaining, 90000 - 86410);
}

TEST(Countdown, WallClockChangesNeitherEndNorLengthenASession) {
  for (const int64_t shift : {-3600, 3600, -60, 60}) {
    Kiosk k(kRates, " 600 \r\n");
    std::optional<int32_t> remaining;
    k.sim.at(100500, [&] { k.sim.shift_wall_clock(shift); });
    k.sim.at(101001, [&] { remaining = k.shown_seconds(); });
    k.run_session();
    EXPECT_EQ(remaining, 499) << shift;
    EXPECT_EQ(k.session_end(), 600000) << shift;
  }
}

TEST(Countdown, DisplayFields) {
  struct Case {
    const char* saved;  // one more than the first shown value
    const char* shown;
  };
  const Case cases[] = {
      {" 3726 ", "01:02:05"},
      {" 60 ", "00:00:59"},
      {" 360006 ", "00:00:05"},  // 100 hours and 5 seconds: last two digits
      {" 1001 ", "00:16:40"},
  };
  for (const Case& c : cases) {
    Kiosk k("1\r\n", c.saved);
    k.expect_diagnostic("pail.ini holds no rate period");
    std::string label, caption;
    k.sim.at(1001, [&] {
      label = k.time_left();
      caption = k.pail().caption();
    });
    k.run_until(2000);
    EXPECT_EQ(label, c.shown) << c.saved;
    EXPECT_EQ(caption, std::string("Time Left ") + c.shown);
  }
}

TEST(Countdown, FirstShowsAtTheFirstChangeOfTheWholeSecond) {
  Kiosk k(kRates, " 180 \r\n");
  k.sim.set_wall_clock({2026, 12, 14, 10, 0, 0}, 500);
  std::string before, before_caption, after;
  k.sim.at(490, [&] {
    before = k.time_left();
    before_caption = k.pail().caption();
  });
  k.sim.at(501, [&] { after = k.time_left(); });
  k.run_session();
  EXPECT_EQ(before, "00:00:00");
  EXPECT_EQ(before_caption, "Time Left");
  EXPECT_EQ(after, "00:02:59");
  // The fraction of the first reading is dropped: half a second short.
  EXPECT_EQ(k.session_end(), 179500);
  EXPECT_EQ(k.time_left(), "00:00:00");
  EXPECT_EQ(k.pail().caption(), "Time Left 00:00:00");
}

struct Pass {
  int32_t remaining;
  uint32_t colour;
  bool warn, no_bills;
  bool operator==(const Pass&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Pass& p) {
  return os << p.remaining << " colour " << std::hex << p.colour << std::dec << " warn " << p.warn
            << " no_bills " << p.no_bills;
}

// What each acting pass before the last left behind: a pass shows a time of
// its own; before the first one pail keeps its design caption.
std::vector<Pass> passes_of(Kiosk& k) {
  std::vector<Pass> passes;
  std::string last;
  k.each_yield = [&] {
    const std::string caption = k.pail().caption();
    if (!k.visible("pail") || caption == "Time Left" || caption == last) return;
    last = caption;
    passes.push_back({k.shown_seconds(), k.colour(), k.visible("warn"), k.visible("no_bills")});
  };
  k.run_session();
  return passes;
}

TEST(Countdown, ColourBandsAndNoticesWithMinimum180) {
  Kiosk k(kRates, " 200 \r\n");
  const std::vector<Pass> passes = passes_of(k);
  ASSERT_EQ(passes.size(), 199u);
  for (const Pass& p : passes) {
    const int32_t r = p.remaining;
    const Pass want = r >= 180  ? Pass{r, kCyan, false, false}
                      : r >= 60 ? Pass{r, kYellow, false, false}
                      : r >= 10 ? Pass{r, kRed, true, false}
                                : Pass{r, kRed, false, true};
    EXPECT_EQ(p, want);
  }
  EXPECT_EQ(k.colour(), kRed);  // kept after the end
  EXPECT_EQ(k.count("shown warn"), 1);
  EXPECT_EQ(k.count("shown no_bills"), 1);
  // At 9 seconds the same pass hides warn and shows no_bills.
  const auto hide = std::find(k.sim.journal.begin(), k.sim.journal.end(), "hidden warn");
  const auto show = std::find(hide, k.sim.journal.end(), "shown no_bills");
  ASSERT_NE(show, k.sim.journal.end());
  EXPECT_EQ(std::find(hide, show, "yield"), show);
}

TEST(Countdown, NoYellowBandWithMinimum60) {
  Kiosk k("60\r\n", " 75 \r\n");
  k.expect_diagnostic("pail.ini holds no rate period");
  const std::vector<Pass> passes = passes_of(k);
  ASSERT_EQ(passes.size(), 74u);
  for (const Pass& p : passes) {
    const int32_t r = p.remaining;
    const Pass want = r >= 60   ? Pass{r, kCyan, false, false}
                      : r >= 10 ? Pass{r, kRed, true, false}
                                : Pass{r, kRed, false, true};
    EXPECT_EQ(p, want);
  }
}

TEST(Countdown, DollarsLiftingTheTimeChangeTheBand) {
  struct Case {
    int rate;
    int32_t remaining;
    uint32_t colour;
    bool warn;
  };
  // 30 seconds left with min_seconds 180: to 130 is yellow and leaves warn
  // up, to 200 is cyan and hides it.
  for (const Case& c : {Case{100, 129, kYellow, true}, Case{170, 199, kCyan, false}}) {
    Kiosk k("180\r\n00:00:00," + std::to_string(c.rate) + ",100,0\r\n", " 180 \r\n");
    std::optional<Pass> seen;
    k.sim.serial_at(150500, "\xF8");
    k.sim.at(151001, [&] { seen = Pass{k.shown_seconds(), k.colour(), k.visible("warn"), false}; });
    k.run_until(152000);
    EXPECT_EQ(seen, (Pass{c.remaining, c.colour, c.warn, false}));
  }
}

TEST(Countdown, NoBillsOnlyAfterAVisibleWarn) {
  // A session whose first pass is already below 10.
  {
    Kiosk k("5\r\n", " 8 \r\n");
    k.expect_diagnostic("pail.ini holds no rate period");
    k.run_session();
    EXPECT_EQ(k.session_end(), 8000);
    EXPECT_EQ(k.count("shown warn"), 0);
    EXPECT_EQ(k.count("shown no_bills"), 0);
  }
  // One pass from 60 or more to below 10 (a dollar at a negative rate).
  {
    Kiosk k("60\r\n00:00:00,-60,100,0\r\n", " 70 \r\n");
    k.sim.serial_at(5500, "\xF8");
    k.run_session();
    EXPECT_EQ(k.session_end(), 10000);
    EXPECT_EQ(k.count("shown warn"), 0);
    EXPECT_EQ(k.count("shown no_bills"), 0);
  }
}

TEST(Countdown, AHugeSavedTimeOverflowsAndEndsTheSession) {
  // The clock reading plus the saved time leaves the 32-bit range: setting
  // the end is skipped, and the session ends at its first pass.
  Kiosk k(kRates, " 2147480000 \r\n");
  k.run_session();
  EXPECT_EQ(k.session_end(), 1000);
  EXPECT_EQ(k.time_left(), "00:00:00");
  EXPECT_EQ(k.sim.file("timeleft.txt").content, " 0 \r\n");
}

TEST(Countdown, AFailedSaveIsNotRetriedAndStillSetsTheAttributes) {
  Kiosk k(kRates, " 600 \r\n");
  k.sim.fail(sim::Op::replace, "timeleft.txt", 1);
  k.expect_diagnostic("timeleft.txt cannot be written");
  k.expect_diagnostic("resolved: timeleft.txt");
  k.run_session();
  EXPECT_EQ(k.saves, (Saves{{362000, " 238 \r\n"}, {543000, " 57 \r\n"}, {600000, " 0 \r\n"}}));
  const std::string attrs3 = "attributes 3 " + k.sim.path("timeleft.txt");
  EXPECT_EQ(k.count(attrs3), 4);  // after every write, the failed one included
}

TEST(Countdown, AnEndedSessionThatCouldNotSaveItsZeroIsNotResumed) {
  // A full disk: the end of each session cannot write its 0, and the file
  // keeps 100. Each next cycle waits for a bill rather than resuming it.
  Kiosk k(kRates, " 100 \r\n");
  k.expect_diagnostic("timeleft.txt cannot be written");
  k.expect_diagnostic("timeleft.txt still holds the time of an ended session");
  k.sim.fail(sim::Op::replace, "timeleft.txt");
  k.sim.serial_at(200000, "\xF8");  // the second session: 180 seconds
  k.run_until(390000);
  EXPECT_EQ(k.sim.file("timeleft.txt").content, " 100 \r\n");
  EXPECT_EQ(k.count("shown screen1"), 2);
  EXPECT_EQ(k.count("start " + k.sim.path("tasgrove.exe")), 2);
  EXPECT_TRUE(k.visible("screen1"));
  // Told once, not at every failed write or cycle.
  ASSERT_EQ(k.sim.diagnostics.size(), 2u);
  EXPECT_EQ(k.sim.diagnostics[0].rfind("timeleft.txt cannot be written (simulated failure", 0), 0u)
      << k.sim.diagnostics[0];
  EXPECT_NE(k.sim.diagnostics[1].find("ended session"), std::string::npos) << k.sim.diagnostics[1];
}

TEST(Countdown, AnEndedSessionIsForgottenOnceTheFileCanBeWrittenAgain) {
  // The disk is freed during the wait that follows the failed 0; an unload
  // then writes the 0 before the fresh copy reads the file.
  Kiosk k(kRates, " 100 \r\n");
  k.expect_diagnostic("timeleft.txt cannot be written");
  k.expect_diagnostic("timeleft.txt still holds the time of an ended session");
  k.sim.fail(sim::Op::replace, "timeleft.txt");
  k.sim.at(185000, [&] { k.sim.fail(sim::Op::replace, "timeleft.txt", 0); });
  k.sim.at(190000, [&] { k.form("pail").unload(); });
  k.expect_diagnostic("resolved: timeleft.txt");
  k.expect_diagnostic("resolved: ended session in timeleft.txt");
  k.run_until(191000);
  EXPECT_EQ(k.sim.file("timeleft.txt").content, " 0 \r\n");
  EXPECT_EQ(k.sim.diagnostics.size(), 4u);
  EXPECT_EQ(k.sim.diagnostics[2], "resolved: timeleft.txt");
  EXPECT_EQ(k.sim.diagnostics[3], "resolved: ended session in timeleft.txt");
}

TEST(Countdown, WithoutSavedTimeTheFirstWriteCreatesTheFile) {
  Kiosk k(kRates);
  k.sim.serial_at(2000, "\xF8");  // 60 seconds, raised to 180
  k.run_session();
  EXPECT_EQ(k.session_end(), 182000);
  EXPECT_EQ(k.sim.file("timeleft.txt").content, " 0 \r\n");
  EXPECT_EQ(k.sim.file("timeleft.txt").attributes, kHidden | kReadOnly);
}

TEST(Countdown, AnUnreadableSavedTimeReadsAsZero) {
  // The first session overflows and ends below zero; the next turn cannot
  // read the file and waits for a bill instead of resuming below zero.
  Kiosk k(kRates, " 2147480000 \r\n");
  k.sim.at(500, [&] { k.sim.fail(sim::Op::read, "timeleft.txt"); });
  k.run_session();
  EXPECT_TRUE(k.visible("screen1"));
  EXPECT_EQ(k.count("shown screen1"), 1);
  EXPECT_EQ(k.count("shown pail"), 1);

  Kiosk text(kRates, "none\r\n");
  text.run_until(5000);
  EXPECT_EQ(text.count("shown screen1"), 1);
  EXPECT_EQ(text.count("shown pail"), 0);
}

}  // namespace
}  // namespace kiosk
