// The session cycle of the timer window, run whole in virtual time.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "tests/scenario.h"

namespace kiosk {
namespace {

using sim::Ended;
using sim::SimPlatform;

class Cycle : public ::testing::Test, public Scenario {
 protected:
  Cycle() {
    sim.command_line_text = "";
    // One dollar buys 60 seconds at any time; sessions last at least 5 s.
    sim.put_file("pail.ini", "5\r\n\"00:00:00\",60,100,60\r\n");
  }

  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const auto& s : sim.starts) out.push_back(s.command_line());
    return out;
  }
  int count_starts(const std::string& program) const {
    return static_cast<int>(std::count_if(sim.starts.begin(), sim.starts.end(),
                                          [&](auto& s) { return s.program == sim.path(program); }));
  }
  bool shown(const std::string& form) const {
    return std::any_of(sim.window_ops.begin(), sim.window_ops.end(),
                       [&](auto& op) { return op.form == form && op.op == "shown"; });
  }
};

TEST_F(Cycle, EmptyCommandLineBesideARunningCopyEndsBeforeDoingAnything) {
  sim.other_copy = true;
  sim.stop_at(60'000);
  EXPECT_EQ(sim.run(forms), Ended::program);
  EXPECT_TRUE(sim.starts.empty());
  EXPECT_FALSE(shown("pail"));
  EXPECT_FALSE(sim.platform().serial.port_open());
  EXPECT_EQ(sim.yields, 0);
}

TEST_F(Cycle, ACopyRunsAloneOrWithAnArgument) {
  for (auto [other, args] : {std::pair{false, ""}, std::pair{true, "doitagain"}}) {
    Scenario k;
    SimPlatform& s = k.sim;
    Forms& f = k.forms;
    k.expect_diagnostic("pail.ini cannot be read");  // no rate table here
    s.other_copy = other;
    s.command_line_text = args;
    s.stop_at(10'000);
    EXPECT_EQ(s.run(f), Ended::scenario) << args;
    ASSERT_EQ(s.starts.size(), 3u) << args;
  }
}

TEST_F(Cycle, HelpersStartOnceInOrderThenSessionsResumeOrWait) {
  // A saved session of 95 s is resumed at once, without the attract screen.
  sim.put_file("timeleft.txt", " 95 \r\n", kHidden | kReadOnly);
  sim.put_file("programs.txt", "");
  sim.stop_at(400'000);
  EXPECT_EQ(sim.run(forms), Ended::scenario);

  const auto cmds = commands();
  ASSERT_GE(cmds.size(), 4u);
  EXPECT_EQ(cmds[0], "C:\\KIOSK\\vorlund.exe");
  EXPECT_EQ(cmds[1], "C:\\KIOSK\\quessin.exe");
  EXPECT_EQ(cmds[2], "C:\\KIOSK\\pembril.exe");
  EXPECT_EQ(sim.starts[0].style, WindowStyle::minimized_focus);
  EXPECT_EQ(cmds[3], "C:\\KIOSK\\tasgrove.exe");
  EXPECT_EQ(sim.starts[3].style, WindowStyle::normal_focus);
  EXPECT_EQ(count_starts("vorlund.exe"), 1);
  // The resumed session ran without the attract screen and then, its saved
  // time gone, the next turn waits on screen1 with the timer window hidden.
  EXPECT_EQ(count_starts("tasgrove.exe"), 1);
  EXPECT_EQ(sim.file("timeleft.txt").content, " 0 \r\n");
  EXPECT_TRUE(visible("screen1"));
  EXPECT_FALSE(visible("pail"));
  EXPECT_EQ(sim.keys.size(), 1u);
}

TEST_F(Cycle, NegativeSavedTimeResumesToo) {
  sim.put_file("timeleft.txt", "-3 \r\n");
  sim.stop_at(2'000);
  sim.run(forms);
  EXPECT_FALSE(forms["screen1"].loaded());
  EXPECT_TRUE(visible("pail"));
  EXPECT_EQ(count_starts("tasgrove.exe"), 1);
  // A resumed session touches no window of the wait, and the timer window
  // goes on top once it is shown.
  EXPECT_FALSE(forms["no_grace"].loaded());
  const auto& j = sim.journal;
  const auto shown_pail = std::find(j.begin(), j.end(), "shown pail");
  EXPECT_NE(std::find(shown_pail, j.end(), "topmost pail"), j.end());
}

TEST_F(Cycle, AChangedRateTableCountsFromTheNextCycle) {
  sim.put_file("pail.ini", "5\r\n00:00:00,10,100,10\r\n");
  sim.put_file("timeleft.txt", " 20 \r\n");
  sim.at(3'000, [&] { sim.put_file("pail.ini", "5\r\n00:00:00,100,100,100\r\n"); });
  sim.serial_at(5'000, std::string(1, '\xF8'));   // the old rate: 20 + 10 seconds
  sim.serial_at(40'000, std::string(1, '\xF8'));  // the next cycle's first dollar
  sim.stop_at(40'500);
  sim.run(forms);
  ASSERT_EQ(sim.keys.size(), 1u);
  EXPECT_EQ(sim.keys[0].first, 30'000);
  // The dollar bought 100 seconds, saved as the wait counted it.
  EXPECT_EQ(sim.file("timeleft.txt").content, " 100 \r\n");
}

TEST_F(Cycle, ABillEndsTheWaitWhateverScreenShows) {
  sim.serial_at(3'000, std::string(1, '\xF8'));
  sim.at(1'000, [&] { forms["screen7"].show(); });
  sim.at(2'000, [&] { forms["password"].show(); });
  sim.stop_when([&] { return visible("pail"); });
  sim.run(forms);
  EXPECT_FALSE(forms["screen1"].loaded());
  EXPECT_FALSE(forms["screen7"].loaded());
  EXPECT_FALSE(visible("password"));
  EXPECT_TRUE(forms["no_grace"].loaded());
  EXPECT_FALSE(visible("no_grace"));
  EXPECT_EQ(sim.file("timeleft.txt").content, " 60 \r\n");
  EXPECT_EQ(count_starts("tasgrove.exe"), 1);
}

TEST_F(Cycle, ADollarThatBuysNothingDoesNotEndTheWait) {
  sim.put_file("pail.ini", "5\r\n\"00:00:00\",0,100,0\r\n");
  sim.serial_at(1'000, std::string(3, '\xF8'));
  sim.stop_at(30'000);
  sim.run(forms);
  EXPECT_EQ(forms["pail"].control("dollars").caption(), "3");
  EXPECT_FALSE(visible("pail"));
  EXPECT_EQ(count_starts("tasgrove.exe"), 0);
}

// One session resumed from 5 saved seconds, ended, and the next turn waiting.
class CleanUp : public Cycle {
 protected:
  void run_one_session(const std::optional<std::string>& programs) {
    sim.put_file("timeleft.txt", " 5 \r\n");
    if (programs) sim.put_file("programs.txt", *programs);
    sim.stop_at(20'000);
    sim.run(forms);
  }
  std::vector<std::optional<std::string>> z_arguments() const {
    std::vector<std::optional<std::string>> out;
    for (const auto& s : sim.starts)
      if (s.program == sim.path("z.exe")) {
        out.push_back(s.argument);
        EXPECT_EQ(s.style, WindowStyle::hidden);
      }
    return out;
  }
};

TEST_F(CleanUp, EachLineOfProgramsTxtReachesTheHelperUnchanged) {
  using Args = std::vector<std::optional<std::string>>;
  const std::vector<std::pair<std::string, Args>> cases = {
      {"notepad\r\n\r\ntwo words\r\n", {"notepad", "", "two words"}},
      {"last line without end", {"last line without end"}},
      {"a\rb\nc; rm -rf /\r\n", {"a", "b", "c; rm -rf /"}},
      {"", {}},
      {"\r\n", {""}},
  };
  for (const auto& [text, expected] : cases) {
    Scenario k;
    SimPlatform& s = k.sim;
    Forms& f = k.forms;
    s.put_file("pail.ini", sim.file("pail.ini").content);
    s.put_file("timeleft.txt", " 5 \r\n");
    s.put_file("programs.txt", text);
    s.stop_at(20'000);
    s.run(f);
    Args got;
    for (const auto& st : s.starts)
      if (st.program == s.path("z.exe")) got.push_back(st.argument);
    EXPECT_EQ(got, expected) << text;
    EXPECT_EQ(s.keys.size(), 1u) << text;
  }
  // The command line as the original platform composed it: one blank after
  // the helper's name, then the line.
  run_one_session("\r\n");
  ASSERT_EQ(z_arguments().size(), 1u);
  EXPECT_EQ(sim.starts.back().command_line(), "C:\\KIOSK\\z.exe ");
}

TEST_F(CleanUp, KeystrokeOnceAfterTheLastCleanUpStartThenWindowsHidden) {
  run_one_session("one\r\ntwo\r\n");
  ASSERT_EQ(sim.keys.size(), 1u);
  EXPECT_EQ(sim.keys[0].second, "y");
  const auto& j = sim.journal;
  auto at = [&](const std::string& entry) {
    return std::find(j.begin(), j.end(), entry) - j.begin();
  };
  const auto key = at("keys y");
  EXPECT_LT(at("start C:\\KIOSK\\z.exe two"), key);
  EXPECT_LT(at("shown times_up"), at("start C:\\KIOSK\\z.exe one"));
  EXPECT_LT(key, at("hidden times_up"));
  EXPECT_LT(at("hidden pail"), at("hidden times_up"));
  EXPECT_EQ(j.back(), "yield") << "the clean-up ends with the next turn's first yield";
  // The attract screen takes the keyboard from any program when it shows:
  // the keystroke must have gone to the session program before.
  const auto attract = at("shown screen1");
  ASSERT_LT(attract, std::ssize(j)) << "no attract screen after the session";
  EXPECT_LT(key, attract);
}

TEST_F(CleanUp, AMissingProgramsTxtStillSendsTheKeystroke) {
  run_one_session(std::nullopt);
  EXPECT_TRUE(z_arguments().empty());
  EXPECT_EQ(sim.keys.size(), 1u);
  EXPECT_FALSE(visible("times_up"));
}

TEST_F(CleanUp, WindowsAreHiddenBeforeTheNextTurnsFirstYield) {
  sim.put_file("timeleft.txt", " 5 \r\n");
  bool session_seen = false, clean_at_first_wait = false;
  sim.stop_when([&] {
    if (visible("pail")) session_seen = true;
    if (session_seen && forms["screen1"].loaded()) {
      clean_at_first_wait =
          !visible("pail") && !visible("warn") && !visible("no_bills") && !visible("times_up");
      return true;
    }
    return false;
  });
  sim.run(forms);
  EXPECT_TRUE(clean_at_first_wait);
}

TEST_F(CleanUp, AFailingStepIsSkippedAndTheCycleGoesOn) {
  sim.fail(sim::Op::start, sim.path("quessin.exe"));
  sim.fail(sim::Op::start, sim.path("z.exe"), 1);
  sim.fail(sim::Op::show, "times_up");
  sim.fail(sim::Op::send_keys, "", 1);
  run_one_session("first\r\nsecond\r\n");
  EXPECT_EQ(count_starts("vorlund.exe"), 1);
  EXPECT_EQ(count_starts("quessin.exe"), 0);
  EXPECT_EQ(count_starts("pembril.exe"), 1);
  EXPECT_EQ(z_arguments(), (std::vector<std::optional<std::string>>{"second"}));
  EXPECT_TRUE(sim.keys.empty());
  EXPECT_FALSE(visible("pail"));
  EXPECT_TRUE(forms["screen1"].loaded()) << "the next turn began";
}

TEST_F(Cycle, UnloadingTheTimerWindowStartsAFreshCopy) {
  sim.put_file("timeleft.txt", " 100 \r\n");
  sim.at(2'000, [&] { forms["pail"].unload(); });
  sim.stop_at(3'000);
  EXPECT_EQ(sim.run(forms), Ended::program);
  const auto& last = sim.starts.back();
  EXPECT_EQ(last.command_line(), "C:\\KIOSK\\TWtime32.exe doitagain");
  EXPECT_EQ(last.style, WindowStyle::minimized_no_focus);
}

TEST_F(Cycle, UnloadingSavesWhatIsLeftBeforeTheFreshCopyStarts) {
  struct Case {
    const char* what;
    const char* pail_ini;
    const char* saved;
    int64_t bill_at;  // -1: none
    int64_t unload_at;
    const char* expected;
  };
  const char* kMin180 = "180\r\n\"00:00:00\",60,100,60\r\n";
  const char* kMin5 = "5\r\n\"00:00:00\",60,100,60\r\n";
  const Case cases[] = {
      // 100 saved, raised to 180: 150 left on the session clock, not the 100
      // that the file held.
      {"in session", kMin180, " 100 \r\n", -1, 30'500, " 150 \r\n"},
      // The file still holds the last save, 4; nothing is left.
      {"nothing left", kMin5, " 10 \r\n", -1, 10'000, " 0 \r\n"},
      // The bill and the unload in one yield: the wait never saw the bill.
      {"bought in the wait", kMin5, " 0 \r\n", 2'000, 2'000, " 60 \r\n"},
      // The session that the bill buys: raised to the least session.
      {"bought 60 in the wait", kMin180, " 0 \r\n", 2'000, 2'000, " 180 \r\n"},
      {"nothing bought", kMin5, " 0 \r\n", -1, 2'000, " 0 \r\n"},
  };
  for (const Case& c : cases) {
    Scenario k;
    SimPlatform& s = k.sim;
    Forms& f = k.forms;
    s.put_file("pail.ini", c.pail_ini);
    s.put_file("timeleft.txt", c.saved, kHidden | kReadOnly);
    if (c.bill_at >= 0) s.serial_at(c.bill_at, std::string(1, '\xF8'));
    s.at(c.unload_at, [&] { f["pail"].unload(); });
    s.stop_at(c.unload_at + 1'000);
    EXPECT_EQ(s.run(f), Ended::program) << c.what;
    EXPECT_EQ(s.file("timeleft.txt").content, c.expected) << c.what;
    EXPECT_EQ(s.file("timeleft.txt").attributes, kHidden | kReadOnly) << c.what;
    // Saved before the fresh copy can read it.
    const auto& j = s.journal;
    const auto start = std::find(j.begin(), j.end(), "start C:\\KIOSK\\TWtime32.exe doitagain");
    ASSERT_NE(start, j.end()) << c.what;
    const bool saved = std::find(j.begin(), j.end(), "replace " + s.path("timeleft.txt")) < start;
    EXPECT_EQ(saved, std::string(c.what) != "nothing bought") << c.what;
  }
}

TEST_F(Cycle, UnloadingOverAndOverBuysNothing) {
  // 40 seconds bought with sessions of at least 30; every copy is unloaded
  // 9 seconds in and the fresh copy takes over its files. Together the
  // copies count down the 40 seconds and no more, though the later ones
  // resume less than 30.
  std::map<std::string, sim::SimFile> files;
  int64_t counted_ms = 0;
  for (int copy = 0; copy < 10; ++copy) {
    Scenario k;
    SimPlatform& s = k.sim;
    Forms& f = k.forms;
    if (copy == 0) {
      s.put_file("pail.ini", "30\r\n\"00:00:00\",40,100,40\r\n");
      s.serial_at(1'000, std::string(1, '\xF8'));
    } else {
      s.files = files;
      s.command_line_text = "doitagain";
    }
    const int64_t start = copy == 0 ? 1'000 : 0;
    s.at(start + 9'000, [&] { f["pail"].unload(); });
    s.stop_when([&] { return !s.keys.empty(); });  // the session ended
    const bool unloaded = s.run(f) == Ended::program;
    counted_ms += unloaded ? 9'000 : s.keys.at(0).first - start;
    files = s.files;
    if (!unloaded) break;
  }
  EXPECT_EQ(counted_ms, 40'000);
  EXPECT_EQ(files.at("C:\\KIOSK\\timeleft.txt").content, " 0 \r\n");
}

TEST_F(Cycle, OnlyACopyStartedByAnUnloadResumesBelowTheLeastSession) {
  // A crash leaves no exact save: a copy started otherwise (at login, after
  // a power cut) raises a short saved time to the least session length, and
  // so does an unloaded copy's fresh copy for a session bought in its wait.
  struct Case {
    const char* command_line;
    const char* saved;
    int64_t bill_at;  // -1: none
    int64_t length_ms;
  };
  const Case cases[] = {{"doitagain", " 3 \r\n", -1, 3'000},
                        {"", " 3 \r\n", -1, 5'000},
                        {"doitagain", " 0 \r\n", 2'000, 5'000}};
  for (const Case& c : cases) {
    Scenario k;
    SimPlatform& s = k.sim;
    Forms& f = k.forms;
    s.put_file("pail.ini", "5\r\n\"00:00:00\",2,100,2\r\n");  // a dollar buys 2 seconds
    s.put_file("timeleft.txt", c.saved);
    s.command_line_text = c.command_line;
    if (c.bill_at >= 0) s.serial_at(c.bill_at, std::string(1, '\xF8'));
    s.stop_when([&] { return !s.keys.empty(); });
    s.run(f);
    EXPECT_EQ(s.keys.at(0).first - std::max<int64_t>(c.bill_at, 0), c.length_ms)
        << c.command_line << c.saved;
  }
}

TEST_F(Cycle, AFailedFreshCopyIsLeftToThePlatform) {
  sim.put_file("timeleft.txt", " 100 \r\n");
  sim.fail(sim::Op::start, sim.path("TWtime32.exe"));
  expect_failure("simulated failure: start C:\\KIOSK\\TWtime32.exe");
  sim.at(2'000, [&] { forms["pail"].unload(); });
  sim.stop_at(3'000);
  EXPECT_EQ(sim.run(forms), Ended::program);
  EXPECT_EQ(sim.failures_reported.size(), 1u);
}

TEST_F(Cycle, ARateTableThatBuysNothingIsToldToTheOperator) {
  struct Case {
    std::optional<std::string> pail_ini;  // none: missing
    bool unreadable;
    std::string told;  // the start of the one line, or nothing
  };
  const Case cases[] = {
      {std::nullopt, false, "pail.ini cannot be read (file not found: C:\\KIOSK\\pail.ini)"},
      {"5\r\n00:00:00,60,100,60\r\n", true, "pail.ini cannot be read (simulated failure"},
      {"5\r\n", false, "pail.ini holds no rate period"},
      {"", false, "pail.ini holds no rate period"},
      {"5\r\n00:00:00,60,100,60\r\n", false, ""},
  };
  for (const Case& c : cases) {
    Scenario k;
    SimPlatform& s = k.sim;
    Forms& f = k.forms;
    if (c.pail_ini) s.put_file("pail.ini", *c.pail_ini);
    if (c.unreadable) s.fail(sim::Op::read, "pail.ini");
    if (!c.told.empty()) k.expect_diagnostic(c.told);
    s.stop_at(3'000);
    s.run(f);
    if (c.told.empty()) continue;  // the scenario fails on any line
    ASSERT_EQ(s.diagnostics.size(), 1u) << c.told;
    EXPECT_EQ(s.diagnostics[0].rfind(c.told, 0), 0u) << s.diagnostics[0];
    EXPECT_NE(s.diagnostics[0].find("every dollar buys 0 seconds"), std::string::npos);
  }
}

TEST_F(Cycle, AnEmptyRateTableIsToldOnceAndClearedWhenFilled) {
  // A resumed session of 5 seconds, then the next cycle reads pail.ini again.
  for (const char* next : {"5\r\n", "5\r\n00:00:00,60,100,60\r\n"}) {
    const bool filled = std::string(next) != "5\r\n";
    Scenario k;
    SimPlatform& s = k.sim;
    Forms& f = k.forms;
    s.put_file("pail.ini", "5\r\n");
    s.put_file("timeleft.txt", " 5 \r\n");
    k.expect_diagnostic("pail.ini holds no rate period");
    if (filled) k.expect_diagnostic("resolved: rates");
    s.at(2'000, [&] { s.put_file("pail.ini", next); });
    s.stop_at(8'000);
    s.run(f);
    ASSERT_TRUE(f["screen1"].loaded()) << "the next cycle began";
    ASSERT_GE(s.diagnostics.size(), 1u);
    EXPECT_EQ(s.diagnostics[0].rfind("pail.ini holds no rate period", 0), 0u);
    const std::vector<std::string> after(s.diagnostics.begin() + 1, s.diagnostics.end());
    EXPECT_EQ(after,
              filled ? std::vector<std::string>{"resolved: rates"} : std::vector<std::string>{});
  }
}

TEST_F(Cycle, HideMinimizesTheTimerWindowForLaterSessions) {
  sim.put_file("timeleft.txt", " 5 \r\n");
  sim.at(1'000, [&] { forms["pail"].control("Command1").click(); });
  sim.at(1'500, [&] { forms["pail"].control("Picture1").click(); });
  sim.serial_at(12'000, std::string(1, '\xF8'));
  sim.stop_at(14'000);
  sim.run(forms);
  EXPECT_TRUE(visible("pail"));
  EXPECT_EQ(forms["pail"].state().window_state, WindowState::minimized);
}

}  // namespace
}  // namespace kiosk
