// The dialling and connected screens in virtual time: the dial command, the
// watch for the connection's window, the give-up, the 30-second return, and
// bills that come while either screen is up.

#include <gtest/gtest.h>

#include "tests/scenario.h"

namespace kiosk {
namespace {

constexpr int64_t kClick = 10'000;  // Begin is pressed at this time

struct Dial : Scenario {
  explicit Dial(std::string dun = "Home\r\n") {
    sim.put_file("dun.txt", std::move(dun));
    event([&] { forms["screen1"].show(); });
    sim.at(kClick, [this] { forms["screen1"].control("Command1").click(); });
  }
  std::string caption(const char* form, const char* label) {
    return forms[form].control(label).caption();
  }
  bool timer_on(const char* form, const char* timer) {
    return forms[form].control(timer).enabled();
  }
  std::vector<sim::ProgramStart> dials() const {
    std::vector<sim::ProgramStart> out;
    for (const auto& s : sim.starts)
      if (s.program == "rundll") out.push_back(s);
    return out;
  }
};

TEST(Dial, DiallingShowsTheScreenThenStartsTheDialCommandWithTheNameAsOneArgument) {
  struct Case {
    std::string dun;
    std::string name;
  };
  const Case cases[] = {
      {"Home\r\n", "Home"},
      {"\"Smith, Jones & Co\",2\r\n", "Smith, Jones & Co"},
      {"Net; rm -rf / `x` $HOME\r\n", "Net; rm -rf / `x` $HOME"},
      {"", ""},  // empty: the command ends with its blank
  };
  for (const Case& c : cases) {
    Dial w(c.dun);
    w.yield_until(kClick + 1);
    const auto in = ::testing::Message() << "dun.txt: " << c.dun;
    ASSERT_EQ(w.dials().size(), 1u) << in;
    const sim::ProgramStart d = w.dials()[0];
    EXPECT_EQ(d.arguments, (std::vector<std::string>{"rnaui.dll,RnaDial", c.name})) << in;
    EXPECT_FALSE(d.argument) << in;
    EXPECT_EQ(d.style, WindowStyle::minimized_focus) << in;
    // Shown from its own load, before the dial command; then jeopardy.
    const auto& j = w.sim.journal;
    auto at = [&](const std::string& e) { return std::find(j.begin(), j.end(), e) - j.begin(); };
    EXPECT_LT(at("shown screen7"), at("start " + d.command_line())) << in;
    EXPECT_LT(at("start " + d.command_line()), at("created jeopardy")) << in;
    EXPECT_LT(at("created jeopardy"), at("destroyed screen1")) << in;
    EXPECT_TRUE(w.visible("screen7")) << in;
    EXPECT_FALSE(w.visible("jeopardy")) << in;
    EXPECT_EQ(w.caption("screen7", "Label1"), "Please wait, we are connecting you now.") << in;
    EXPECT_EQ(w.caption("screen7", "Label2"), "") << in;
    EXPECT_TRUE(w.timer_on("screen7", "Timer1")) << in;
    EXPECT_TRUE(w.timer_on("screen7", "Timer2")) << in;
    EXPECT_TRUE(w.sim.sounds.empty()) << in << ": jeopardy plays nothing";
    // The watch looks for the connection of the name read.
    w.sim.window_titles.push_back("Connected To " + c.name);
    w.yield_until(kClick + 1'100);
    EXPECT_TRUE(w.visible("screen8")) << in;
  }
}

// Which titles count as the connection to "Home": the whole title, any case.
TEST(Dial, TheWatchFindsOnlyTheWholeTitleInAnyCase) {
  struct Case {
    std::string title;
    bool connected;
  };
  const Case cases[] = {
      {"Connected To Home", true},   {"connected to HOME", true}, {"CONNECTED TO home", true},
      {"Connected To Home ", false}, {"Connected To Hom", false}, {" Connected To Home", false},
      {"Connected To Homer", false}, {"Connected ToHome", false},
  };
  for (const Case& c : cases) {
    Dial w;
    w.sim.at(kClick + 200, [&] { w.sim.window_titles.push_back(c.title); });
    w.yield_until(kClick + 1'100);  // the first tick of the watch
    const auto in = ::testing::Message() << '"' << c.title << '"';
    EXPECT_EQ(w.visible("screen8"), c.connected) << in;
    EXPECT_EQ(w.visible("screen7"), !c.connected) << in;
    if (c.connected) {
      EXPECT_EQ(w.caption("screen7", "Label1"), "Connected") << in;
      EXPECT_FALSE(w.timer_on("screen7", "Timer1")) << in;
      EXPECT_TRUE(w.timer_on("screen7", "Timer2")) << in << ": the give-up goes on counting";
    }
  }
}

TEST(Dial, ConnectedScreenReturnsToTheAttractScreenThirtySecondsAfterItsLoad) {
  Dial w;
  w.sim.at(kClick + 5'500, [&] { w.sim.window_titles.push_back("Connected To Home"); });
  w.yield_until(kClick + 6'100);
  ASSERT_TRUE(w.visible("screen8"));
  EXPECT_EQ(w.caption("screen8", "Label20"), "Welcome to the Internet!");
  EXPECT_EQ(w.caption("screen8", "Label1"), "You are connected");
  EXPECT_EQ(w.caption("screen8", "Label3"), "Please insert dollar bills now");
  const int from = static_cast<int>(w.window_journal().size());
  w.yield_until(kClick + 6'000 + 29'900);
  EXPECT_TRUE(w.visible("screen8"));
  EXPECT_FALSE(w.loaded("screen1"));
  w.yield_until(kClick + 6'000 + 30'100);
  // screen1 comes first; the tick goes on after its own window is gone.
  const int shown1 = w.position("shown screen1", from);
  const int gone8 = w.position("destroyed screen8", from);
  const int gone7 = w.position("destroyed screen7", from);
  ASSERT_GE(shown1, 0);
  EXPECT_LT(shown1, gone8);
  EXPECT_LT(gone8, gone7);
  EXPECT_TRUE(w.visible("screen1"));
  EXPECT_FALSE(w.loaded("screen7"));
  EXPECT_FALSE(w.loaded("screen8"));
  EXPECT_EQ(w.dials().size(), 1u);
  // Nothing of the visit ticks any more; the next Begin loads afresh.
  w.yield_until(kClick + 400'000);
  EXPECT_FALSE(w.loaded("screen7"));
  EXPECT_TRUE(w.visible("screen1"));
}

TEST(Dial, AlreadyConnectedShowsTheDiallingScreenInFrontAndDialsNothing) {
  Dial w;
  w.sim.window_titles.push_back("CONNECTED TO HOME");
  w.yield_until(kClick + 1);
  EXPECT_TRUE(w.dials().empty());
  EXPECT_FALSE(w.loaded("jeopardy"));
  EXPECT_TRUE(w.visible("screen8"));
  EXPECT_TRUE(w.visible("screen7"));
  EXPECT_FALSE(w.loaded("screen1"));
  // screen7 is hidden by screen8's load and its own, then shown last: in front.
  const auto j = w.window_journal();
  EXPECT_EQ(j.back(), "destroyed screen1");
  EXPECT_EQ(j[j.size() - 2], "shown screen7");
  EXPECT_GT(w.position("shown screen7"), w.position("shown screen8"));
  EXPECT_EQ(w.caption("screen7", "Label1"), "You're already Connected!");
  EXPECT_EQ(w.caption("screen7", "Label2"), "Please insert bills now");
  EXPECT_FALSE(w.timer_on("screen7", "Timer1"));
  EXPECT_FALSE(w.timer_on("screen7", "Timer2"));
  w.yield_until(kClick + 29'900);
  EXPECT_TRUE(w.visible("screen7"));
  w.yield_until(kClick + 30'100);
  EXPECT_TRUE(w.visible("screen1"));
  EXPECT_FALSE(w.loaded("screen7"));
  EXPECT_FALSE(w.loaded("screen8"));

  // The next visit, not connected, starts from the design again.
  w.sim.window_titles.clear();
  w.sim.at(kClick + 40'000, [&] { w.forms["screen1"].control("Command1").click(); });
  w.yield_until(kClick + 40'001);
  EXPECT_EQ(w.caption("screen7", "Label1"), "Please wait, we are connecting you now.");
  EXPECT_EQ(w.caption("screen7", "Label2"), "");
  EXPECT_TRUE(w.timer_on("screen7", "Timer1"));
  EXPECT_TRUE(w.timer_on("screen7", "Timer2"));
  EXPECT_EQ(w.dials().size(), 1u);
}

TEST(Dial, TheFifthGiveUpTickReturnsToTheAttractScreen) {
  Dial w;
  w.yield_until(kClick + 240'100);
  EXPECT_TRUE(w.visible("screen7"));
  EXPECT_FALSE(w.loaded("screen1"));
  const int from = static_cast<int>(w.window_journal().size());
  w.yield_until(kClick + 300'100);
  const int shown1 = w.position("shown screen1", from);
  ASSERT_GE(shown1, 0);
  EXPECT_LT(shown1, w.position("hidden screen7", from));
  EXPECT_LT(w.position("hidden screen7", from), w.position("destroyed screen7", from));
  EXPECT_FALSE(w.loaded("screen7"));
  EXPECT_TRUE(w.loaded("jeopardy")) << "stays loaded until the next dialling";
  EXPECT_EQ(w.dials().size(), 1u) << "the dialler is left as it is";
  // A connection made later is found as already up by the next visit.
  w.sim.window_titles.push_back("Connected To Home");
  w.sim.at(kClick + 320'000, [&] { w.forms["screen1"].control("Command1").click(); });
  w.yield_until(kClick + 320'001);
  EXPECT_FALSE(w.loaded("jeopardy"));
  EXPECT_EQ(w.caption("screen7", "Label1"), "You're already Connected!");
  EXPECT_EQ(w.dials().size(), 1u);
}

// The connection seen less than 30 s before the give-up: the give-up comes
// first, then Begin again while screen8 is still loaded. Its load does
// nothing, so the return comes 30 s after the first load.
TEST(Dial, ALoadOfALoadedConnectedScreenKeepsItsTimer) {
  Dial w;
  w.sim.at(kClick + 285'500, [&] { w.sim.window_titles.push_back("Connected To Home"); });
  w.yield_until(kClick + 286'100);
  ASSERT_TRUE(w.visible("screen8"));
  w.yield_until(kClick + 300'100);
  EXPECT_TRUE(w.visible("screen1"));
  EXPECT_FALSE(w.loaded("screen7"));
  EXPECT_TRUE(w.loaded("screen8"));
  w.sim.at(kClick + 305'000, [&] { w.forms["screen1"].control("Command1").click(); });
  w.yield_until(kClick + 305'001);
  EXPECT_EQ(std::count(w.sim.journal.begin(), w.sim.journal.end(), "created screen8"), 1);
  EXPECT_TRUE(w.visible("screen7"));
  EXPECT_EQ(w.caption("screen7", "Label1"), "You're already Connected!");
  w.yield_until(kClick + 316'100);  // 30 s after the first load
  EXPECT_TRUE(w.visible("screen1"));
  EXPECT_FALSE(w.loaded("screen7"));
  EXPECT_FALSE(w.loaded("screen8"));
}

TEST(Dial, ScreenSevenAlreadyGoneWhenTheConnectedScreenTicks) {
  Dial w;
  w.sim.at(kClick + 285'500, [&] { w.sim.window_titles.push_back("Connected To Home"); });
  w.yield_until(kClick + 316'100);
  EXPECT_TRUE(w.visible("screen1"));
  EXPECT_FALSE(w.loaded("screen8"));
  EXPECT_FALSE(w.loaded("screen7"));
}

// The icons open the password window; the watch and the returns go on behind it.
TEST(Dial, TheIconsOpenThePasswordWindowAndTheTimersGoOn) {
  Dial w;
  w.sim.at(kClick + 2'000, [&] { w.forms["screen7"].control("Picture3").click(); });
  w.sim.at(kClick + 5'500, [&] { w.sim.window_titles.push_back("Connected To Home"); });
  w.yield_until(kClick + 2'001);
  EXPECT_TRUE(w.visible("password"));
  w.yield_until(kClick + 6'100);
  EXPECT_TRUE(w.visible("screen8"));
  w.event([&] { w.forms["screen8"].control("Picture3").click(); });
  EXPECT_TRUE(w.visible("password"));
  w.yield_until(kClick + 36'100);
  EXPECT_TRUE(w.visible("screen1"));
  EXPECT_FALSE(w.loaded("screen8"));
}

TEST(Dial, MissingFilesAndAFailingDialCommandAreSilent) {
  Dial w("");
  w.sim.files.erase(w.sim.path("dun.txt"));
  w.sim.fail(sim::Op::start, "rundll");
  w.sim.at(kClick + 50'000, [&] { w.sim.window_titles.push_back("Connected To "); });
  w.yield_until(kClick + 51'100);
  EXPECT_TRUE(w.dials().empty());
  EXPECT_TRUE(w.loaded("jeopardy"));
  EXPECT_TRUE(w.visible("screen8")) << "the watch runs on";
}

// A name read once is kept when dun.txt cannot be read at a later visit.
TEST(Dial, AnUnreadableFileKeepsTheNameOfTheLastRead) {
  Dial w("Home\r\n");
  w.yield_until(kClick + 300'100);
  ASSERT_TRUE(w.visible("screen1"));
  w.sim.fail(sim::Op::read, "dun.txt");
  w.sim.at(kClick + 310'000, [&] { w.forms["screen1"].control("Command1").click(); });
  w.yield_until(kClick + 310'001);
  ASSERT_EQ(w.dials().size(), 2u);
  EXPECT_EQ(w.dials()[1].arguments.at(1), "Home");
}

// A bill while either screen is up starts the session, and no timer of the
// sign-on screens ticks during it.
TEST(Dial, ABillWhileDiallingOrConnectedStartsTheSession) {
  struct Case {
    const char* when;
    int64_t connect_at;  // -1: never
    int64_t bill_at;
  };
  const Case cases[] = {
      {"dialling", -1, kClick + 20'000},
      {"connected", kClick + 3'000, kClick + 20'000},
      {"already connected", 0, kClick + 20'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    Dial w;
    w.sim.put_file("pail.ini", "5\r\n\"00:00:00\",600,100,600\r\n");
    w.sim.put_file("timeleft.txt", " 0 \r\n");
    w.forms["screen1"].unload();  // the cycle shows it
    if (c.connect_at >= 0)
      w.sim.at(c.connect_at, [&] { w.sim.window_titles.push_back("Connected To Home"); });
    w.sim.serial_at(c.bill_at, std::string(1, '\xF8'));
    std::vector<std::string> during;
    w.sim.stop_when([&] {
      for (const char* f : {"screen1", "screen7", "screen8"})
        if (w.sim.now_ms() > c.bill_at + 2'000 && w.loaded(f)) during.push_back(f);
      return w.sim.now_ms() >= c.bill_at + 400'000;
    });
    EXPECT_EQ(w.sim.run(w.forms), sim::Ended::scenario) << c.when;
    EXPECT_TRUE(during.empty()) << c.when << ": " << (during.empty() ? "" : during[0]);
    EXPECT_TRUE(w.visible("pail")) << c.when;
    EXPECT_EQ(w.forms["pail"].control("time_left").caption(), "00:03:20") << c.when;
    EXPECT_LE(w.dials().size(), 1u) << c.when;
  }
}

}  // namespace
}  // namespace kiosk
