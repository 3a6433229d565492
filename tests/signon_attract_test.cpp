// The attract screen in virtual time: its blink, its sound schedule with the
// restart helper, and the fresh start of both at every return to it.

#include <gtest/gtest.h>

#include "tests/scenario.h"

namespace kiosk {
namespace {

constexpr uint32_t W = 0x00FFFFFF, Y = 0x0000FFFF, B = 0x00000000;
const std::string kBarker1 = "C:\\ORLE custom software\\Sounds\\barker1.wav";
const std::string kBarker2 = "C:\\ORLE custom software\\Sounds\\barker2.wav";
const std::string kBarker3 = "C:\\sounds\\barker3.wav";
const std::string kBarker4 = "C:\\sounds\\barker4.wav";

struct Attract : Scenario {
  uint32_t colour(const char* label) { return forms["screen1"].control(label).fore_color(); }
  int dolbran_starts() const {
    int n = 0;
    for (const auto& s : sim.starts) n += s.program == sim.path("dolbran.exe");
    return n;
  }
};

TEST(Attract, BlinkFollowsTheTableTickByTick) {
  Attract w;
  struct Step {
    uint32_t label9, label6, label5, label11;
  };
  const Step steps[] = {
      {Y, W, W, W}, {W, Y, W, W}, {W, W, Y, W}, {W, W, W, W},
      {W, W, W, B}, {W, W, W, W}, {W, W, W, B}, {W, W, W, W},
      {W, W, W, B}, {W, W, W, W}, {Y, W, W, W}, {W, Y, W, W},  // the next cycle starts over
  };
  w.event([&] { w.forms["screen1"].show(); });
  for (uint32_t c : {w.colour("Label2"), w.colour("Label5"), w.colour("Label6"), w.colour("Label9"),
                     w.colour("Label11")})
    EXPECT_EQ(c, W) << "every label is white after the load";
  int64_t t = 0;
  for (const Step& s : steps) {
    t += 500;
    w.yield_until(t + 1);
    const auto at = ::testing::Message() << "at " << t << " ms";
    EXPECT_EQ(w.colour("Label9"), s.label9) << at;
    EXPECT_EQ(w.colour("Label6"), s.label6) << at;
    EXPECT_EQ(w.colour("Label5"), s.label5) << at;
    EXPECT_EQ(w.colour("Label11"), s.label11) << at;
  }
}

// The whole schedule over 290 cycles and the start of the next pass, with the
// restart helper present or missing.
TEST(Attract, SoundScheduleRunsOncePerPassAndEndsWithTheRestartHelper) {
  for (bool dolbran_missing : {false, true}) {
    SCOPED_TRACE(dolbran_missing ? "dolbran.exe missing" : "dolbran.exe there");
    Attract a;
    if (dolbran_missing) a.sim.fail(sim::Op::start, "dolbran.exe");
    a.event([&] { a.forms["screen1"].show(); });
    struct Checkpoint {
      int64_t ms;
      std::vector<std::string> sounds;
      std::vector<std::string> loaded;  // of audio1..audio4
    };
    const std::vector<Checkpoint> checkpoints = {
        {49'900, {}, {}},
        {50'100, {kBarker1}, {"audio1"}},
        {124'900, {kBarker1}, {"audio1"}},
        {125'100, {kBarker1, kBarker2}, {"audio2"}},
        {374'900, {kBarker1, kBarker2}, {"audio2"}},
        {375'100, {kBarker1, kBarker2, kBarker3}, {"audio3"}},
        {749'900, {kBarker1, kBarker2, kBarker3}, {"audio3"}},
        {750'100, {kBarker1, kBarker2, kBarker3, kBarker4}, {"audio4"}},
        {1'449'900, {kBarker1, kBarker2, kBarker3, kBarker4}, {"audio4"}},
        {1'450'100, {kBarker1, kBarker2, kBarker3, kBarker4}, {}},
        {1'499'900, {kBarker1, kBarker2, kBarker3, kBarker4}, {}},
        {1'500'100, {kBarker1, kBarker2, kBarker3, kBarker4, kBarker1}, {"audio1"}},
    };
    for (const Checkpoint& c : checkpoints) {
      a.yield_until(c.ms);
      const auto at = ::testing::Message()
                      << "at " << c.ms << " ms, dolbran.exe missing: " << dolbran_missing;
      EXPECT_EQ(a.sim.sounds, c.sounds) << at;
      std::vector<std::string> loaded;
      for (const char* w : {"audio1", "audio2", "audio3", "audio4"})
        if (a.loaded(w)) loaded.push_back(w);
      EXPECT_EQ(loaded, c.loaded) << at;
      EXPECT_EQ(a.dolbran_starts(), !dolbran_missing && c.ms > 1'450'000 ? 1 : 0) << at;
    }
    if (!dolbran_missing) {
      const sim::ProgramStart& s = a.sim.starts.at(0);
      EXPECT_EQ(s.command_line(), "C:\\KIOSK\\dolbran.exe REBOOT");
      EXPECT_EQ(s.style, WindowStyle::hidden);
      EXPECT_EQ(s.at_ms, 1'450'000);
    }
    // Nothing of it reaches the customer or the operator: the scenario
    // fails on any failure report or diagnostic.
    EXPECT_TRUE(a.visible("screen1"));
    for (const char* w : {"audio1", "audio2", "audio3", "audio4"}) EXPECT_FALSE(a.visible(w)) << w;
  }
}

TEST(Attract, FailingSoundWindowsDoNotStopTheSchedule) {
  Attract w;
  w.sim.fail(sim::Op::created, "audio1");  // audio1 cannot be loaded at all
  w.event([&] { w.forms["screen1"].show(); });
  w.yield_until(125'100);
  EXPECT_EQ(w.sim.sounds, std::vector<std::string>{kBarker2});
  EXPECT_TRUE(w.loaded("audio2"));
}

// A sound window left loaded when the attract screen went is not played again
// by the next visit; the following step unloads it.
TEST(Attract, AWindowLeftLoadedFromAnEarlierVisitStaysSilent) {
  Attract w;
  w.event([&] { w.forms["screen1"].show(); });
  w.yield_until(60'000);
  w.event([&] { w.forms["screen1"].unload(); });
  EXPECT_TRUE(w.loaded("audio1"));
  w.event([&] { w.forms["screen1"].show(); });
  w.yield_until(60'000 + 125'100);
  EXPECT_EQ(w.sim.sounds, (std::vector<std::string>{kBarker1, kBarker2}));
  EXPECT_FALSE(w.loaded("audio1"));
}

// A return from the dialling screen after five minutes or from the connected
// screen after 30 seconds starts the blink and the count afresh.
TEST(Attract, AReturnRestartsTheBlinkAndTheCount) {
  struct Case {
    bool connected;
    int64_t back_after_ms;  // from the click
  };
  for (Case c : {Case{false, 300'000}, Case{true, 31'000}}) {
    Attract a;
    a.sim.put_file("dun.txt", "Home\r\n");
    a.event([&] { a.forms["screen1"].show(); });
    a.yield_until(36'600);  // seven cycles done, step 3
    ASSERT_EQ(a.colour("Label5"), Y);
    a.click("screen1", "Command1");
    EXPECT_FALSE(a.loaded("screen1"));
    if (c.connected) a.sim.window_titles.push_back("Connected To Home");
    const int64_t back = 36'600 + c.back_after_ms;
    a.yield_until(back);
    const auto in = ::testing::Message() << "connected: " << c.connected;
    ASSERT_TRUE(a.visible("screen1")) << in;
    EXPECT_EQ(a.colour("Label5"), W) << in << ": a fresh design";
    // The blink starts at its first step, the sounds at the start of their schedule.
    a.yield_until(back + 500);
    EXPECT_EQ(a.colour("Label9"), Y) << in;
    a.yield_until(back + 49'900);
    EXPECT_TRUE(a.sim.sounds.empty()) << in;
    a.yield_until(back + 50'100);
    EXPECT_EQ(a.sim.sounds, std::vector<std::string>{kBarker1}) << in;
  }
}

TEST(Attract, BeginLoadsShowsThenUnloadsAndTheIconOpensThePasswordWindow) {
  Attract w;
  w.sim.put_file("dun.txt", "Home\r\n");
  w.event([&] { w.forms["screen1"].show(); });
  w.yield_until(2'000);
  w.click("screen1", "Picture8");
  EXPECT_TRUE(w.visible("password"));
  w.yield_until(5'600);  // the first step of the second cycle
  EXPECT_EQ(w.colour("Label9"), Y) << "the blink goes on behind the password window";
  w.click("screen1", "Command1");
  // The dialling screen is up before the attract screen goes.
  const int shown7 = w.position("shown screen7");
  ASSERT_GE(shown7, 0);
  EXPECT_GT(w.position("destroyed screen1"), shown7);
  EXPECT_FALSE(w.loaded("screen1"));
  EXPECT_TRUE(w.visible("screen7"));
}

}  // namespace
}  // namespace kiosk
