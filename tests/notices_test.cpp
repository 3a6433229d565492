// The notice windows: their layout on screens of several sizes, the beep of
// `no_bills`, the failure rules of their load handlers and the picture clicks.

#include "session/notices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tests/scenario.h"

namespace kiosk {
namespace {

using sim::SimPlatform;

struct Box {
  float left, top, width, height;
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "{" << b.left << ", " << b.top << ", " << b.width << " x " << b.height << "}";
}

// The operator's window, as far as the pictures' clicks need it.
class Password : public Form {
 public:
  explicit Password(Forms& forms) : Form(forms, "password") {}

 protected:
  FormDesign design() override {
    FormDesign d;
    d.caption = "password";
    return d;
  }
};

// The four notice windows and `password`, on a simulated screen.
struct Notices : Scenario {
  explicit Notices(float screen_width = 12000, float screen_height = 9000)
      : Scenario([](Forms& forms) {
          forms.add<Warn>();
          forms.add<NoBills>();
          forms.add<TimesUp>();
          forms.add<NoGrace>();
          forms.add<Password>();
        }) {
    sim.screen_width_twips = screen_width;
    sim.screen_height_twips = screen_height;
  }
  Box frame(const std::string& form) {
    Form& f = forms[form];
    return {f.left(), f.top(), f.width(), f.height()};
  }
  Box box(const std::string& form, const std::string& control) {
    Control& c = forms[form].control(control);
    return {c.left(), c.top(), c.width(), c.height()};
  }
  int shows(const std::string& form) const { return static_cast<int>(ops(form, "shown").size()); }
};

TEST(NoticeLayout, WarnAndNoBillsCentreThemselvesOnTheScreenAtHand) {
  struct Case {
    float screen_width, screen_height, left, top;
  };
  const Case cases[] = {
      {12000, 9000, 2235, 3765},      // 800 x 600
      {15360, 11520, 3915, 5025},     // 1024 x 768
      {12001, 9001, 2235.5, 3765.5},  // half twips are kept
      {6000, 4500, -765, 1515},       // narrower than the window: past both edges alike
      {7000, 1000, -265, -235},       // lower too
  };
  for (const Case& c : cases) {
    for (const char* name : {"warn", "no_bills"}) {
      Notices n(c.screen_width, c.screen_height);
      n.forms[name].show();
      EXPECT_EQ(n.frame(name), (Box{c.left, c.top, 7530, 1470}))
          << name << " on " << c.screen_width << " x " << c.screen_height;
    }
  }
}

TEST(NoticeLayout, TimesUpCentresItsPictureAtAFifthAndStacksItsLabels100Apart) {
  struct Case {
    float screen_width, screen_height;
    Box picture, label1, label2;
  };
  const Case cases[] = {
      // 800 x 600: the picture and the notice line stand on half twips.
      {12000, 9000, {5692.5, 1677, 615, 615}, {1605, 2392, 8790, 3255}, {2392.5, 5747, 7215, 375}},
      {15360, 11520, {7372.5, 2181, 615, 615}, {3285, 2896, 8790, 3255}, {4072.5, 6251, 7215, 375}},
      // Narrower than the labels: negative left edges, unclamped.
      {6000, 4500, {2692.5, 777, 615, 615}, {-1395, 1492, 8790, 3255}, {-607.5, 4847, 7215, 375}},
      // A fifth of a free height that is not a multiple of five, in single precision.
      {12000,
       9001,
       {5692.5, 1677.2f, 615, 615},
       {1605, 2392.2f, 8790, 3255},
       {2392.5, 5747.2f, 7215, 375}},
  };
  for (const Case& c : cases) {
    Notices n(c.screen_width, c.screen_height);
    n.forms["times_up"].show();
    const auto on = ::testing::Message() << c.screen_width << " x " << c.screen_height;
    EXPECT_EQ(n.box("times_up", "Picture1"), c.picture) << on;
    EXPECT_EQ(n.box("times_up", "Label1"), c.label1) << on;
    EXPECT_EQ(n.box("times_up", "Label2"), c.label2) << on;
    // The window itself covers the screen.
    EXPECT_EQ(n.frame("times_up"), (Box{0, 0, c.screen_width, c.screen_height})) << on;
  }
}

TEST(NoticeLayout, NoGraceCentresGlobeAndWelcomeWhileTheVenueLineStaysTopLeft) {
  struct Case {
    float screen_width, screen_height;
    Box picture, label1;
  };
  const Case cases[] = {
      {12000, 9000, {5730, 1677, 540, 615}, {2565, 2392, 6870, 4125}},
      {15360, 11520, {7410, 2181, 540, 615}, {4245, 2896, 6870, 4125}},
      {6000, 4500, {2730, 777, 540, 615}, {-435, 1492, 6870, 4125}},
  };
  for (const Case& c : cases) {
    Notices n(c.screen_width, c.screen_height);
    n.forms["no_grace"].hide();  // the session cycle's only use of it
    const auto on = ::testing::Message() << c.screen_width << " x " << c.screen_height;
    EXPECT_EQ(n.box("no_grace", "Picture1"), c.picture) << on;
    EXPECT_EQ(n.box("no_grace", "Label1"), c.label1) << on;
    EXPECT_EQ(n.box("no_grace", "Label2"), (Box{0, 0, 7335, 615})) << on;
  }
}

TEST(NoticeLife, LayoutAndBeepHappenOnceInARun) {
  Notices n;
  n.forms["no_bills"].show();
  n.forms["warn"].show();
  n.forms["times_up"].show();
  EXPECT_EQ(n.sim.beeps.size(), 1u);

  // A change of resolution later moves nothing, and showing again does not beep.
  n.sim.screen_width_twips = 15360;
  n.sim.screen_height_twips = 11520;
  for (const char* name : {"no_bills", "warn", "times_up"}) n.forms[name].hide();
  for (const char* name : {"no_bills", "warn", "times_up"}) n.forms[name].show();
  EXPECT_EQ(n.sim.beeps.size(), 1u);
  EXPECT_EQ(n.shows("no_bills"), 2);
  EXPECT_EQ(n.frame("no_bills"), (Box{2235, 3765, 7530, 1470}));
  EXPECT_EQ(n.frame("warn"), (Box{2235, 3765, 7530, 1470}));
  EXPECT_EQ(n.box("times_up", "Picture1"), (Box{5692.5, 1677, 615, 615}));
}

TEST(NoticeLife, AVisibilityTestLoadsNoBillsAndBeepsWithNothingShown) {
  Notices n;
  EXPECT_FALSE(n.forms["warn"].visible());
  EXPECT_TRUE(n.sim.beeps.empty()) << "warn does not beep";

  EXPECT_FALSE(n.forms["no_bills"].visible());
  EXPECT_TRUE(n.forms["no_bills"].loaded());
  EXPECT_EQ(n.sim.beeps.size(), 1u);
  for (const auto& op : n.sim.window_ops) EXPECT_NE(op.op, "shown") << op.form;
  EXPECT_EQ(n.frame("no_bills"), (Box{2235, 3765, 7530, 1470}));

  EXPECT_FALSE(n.forms["no_bills"].visible());
  EXPECT_EQ(n.sim.beeps.size(), 1u);
}

TEST(NoticeFailures, NoBillsSkipsFailedStepsAndStillBeeps) {
  // Every change of the window fails: the four sizing steps are skipped, the
  // window keeps its design place, and the beep still sounds.
  Notices n(15360, 11520);
  n.sim.fail(sim::Op::form_changed, "no_bills");
  n.forms.dispatch([&] { EXPECT_FALSE(n.forms["no_bills"].visible()); });
  EXPECT_EQ(n.sim.beeps.size(), 1u);
  EXPECT_EQ(n.frame("no_bills"), (Box{2235, 3765, 7530, 1470}));

  // Only the first two steps fail: the centring still happens.
  Notices m(15360, 11520);
  m.sim.fail(sim::Op::form_changed, "no_bills", 2);
  m.forms.dispatch([&] { m.forms["no_bills"].hide(); });
  EXPECT_EQ(m.sim.beeps.size(), 1u);
  EXPECT_EQ(m.frame("no_bills"), (Box{3915, 5025, 7530, 1470}));
}

TEST(NoticeFailures, TimesUpSkipsFailedStepsAndGoesOn) {
  // All four steps of the picture fail: it stays where its design put it,
  // and the labels below are stacked from the place it really holds.
  Notices n(15360, 11520);
  n.sim.fail(sim::Op::control_changed, "times_up", 4);
  n.forms.dispatch([&] { n.forms["times_up"].show(); });
  EXPECT_TRUE(n.forms["times_up"].state().visible);
  const ControlDesign& design = n.forms["times_up"].design_props().controls[0];
  ASSERT_EQ(design.name, "Picture1");
  ASSERT_NE(design.top, 2181) << "the design place must differ from the centred one";
  EXPECT_EQ(n.box("times_up", "Picture1"), (Box{design.left, design.top, 615, 615}));
  EXPECT_EQ(n.box("times_up", "Label1"), (Box{3285, design.top + 715, 8790, 3255}));
  EXPECT_EQ(n.box("times_up", "Label2"), (Box{4072.5, design.top + 715 + 3355, 7215, 375}));
}

TEST(NoticeFailures, WarnNoGraceAndTheClicksLeaveFailuresToThePlatform) {
  struct Case {
    const char* what;
    sim::Op op;
    std::string target;
    std::function<void(Forms&)> use;
  };
  const Case cases[] = {
      {"warn's sizing", sim::Op::form_changed, "warn", [](Forms& f) { f["warn"].show(); }},
      {"no_grace's layout", sim::Op::control_changed, "no_grace",
       [](Forms& f) { f["no_grace"].hide(); }},
      {"times_up's picture click", sim::Op::created, "password",
       [](Forms& f) { f["times_up"].control("Picture1").click(); }},
      {"no_grace's picture click", sim::Op::created, "password",
       [](Forms& f) { f["no_grace"].control("Picture1").click(); }},
  };
  for (const Case& c : cases) {
    Notices n;
    n.sim.fail(c.op, c.target, 1);
    n.expect_failure("simulated failure");
    // Loading the clicked window beforehand keeps its own layout out of the failure.
    if (c.target == "password") {
      n.forms["times_up"].load();
      n.forms["no_grace"].load();
    }
    EXPECT_THROW(n.forms.dispatch([&] { c.use(n.forms); }), sim::ProgramEnded) << c.what;
    EXPECT_EQ(n.sim.failures_reported.size(), 1u) << c.what;
  }
}

TEST(NoticeClicks, ThePicturesOfTimesUpAndNoGraceOpenThePasswordWindow) {
  for (const char* name : {"times_up", "no_grace"}) {
    Notices n;
    if (std::string(name) == "times_up") n.forms[name].show();
    n.forms.dispatch([&] { n.forms[name].control("Picture1").click(); });
    EXPECT_TRUE(n.forms["password"].state().visible) << name;
    EXPECT_EQ(n.shows("password"), 1) << name;
    // Not modal: the window clicked stays as it was.
    EXPECT_EQ(n.forms[name].state().visible, std::string(name) == "times_up") << name;

    // A second click while it is open loads nothing new.
    n.forms.dispatch([&] { n.forms[name].control("Picture1").click(); });
    EXPECT_EQ(n.ops("password", "created").size(), 1u) << name;
  }
}

// The whole program from the attract screen: the bill handler's visibility
// test loads `no_bills` at the first dollar, which beeps with no notice
// shown; the countdown's later showing of it is silent.
TEST(NoticeScenario, ARunFromTheAttractScreenBeepsAtItsFirstDollarOnly) {
  Scenario k;
  SimPlatform& sim = k.sim;
  sim.put_file("pail.ini", "5\r\n\"00:00:00\",30,100,30\r\n");
  sim.put_file("programs.txt", "");
  sim.serial_at(3'000, std::string(1, '\xF8'));
  k.run_until(45'000);

  ASSERT_EQ(sim.beeps.size(), 1u);
  EXPECT_EQ(sim.beeps[0], 3'000);
  auto first_shown = [&](const std::string& form) -> int64_t {
    const auto shown = k.ops(form, "shown");
    return shown.empty() ? -1 : shown[0];
  };
  // The first dollar buys 30 s: no_bills appears only in the last ten seconds.
  EXPECT_GT(first_shown("no_bills"), 20'000);
  EXPECT_GE(first_shown("warn"), 3'000);
  EXPECT_GT(first_shown("times_up"), first_shown("no_bills"));
}

}  // namespace
}  // namespace kiosk
