// The sign-on road of the real program: the full-screen attract screen with
// its blink, Begin by the keyboard, the stand-in dialler connecting, the
// connected screen and the return to the attract screen, and a bill while
// dialling. The screens have no title: they are told apart by what a person
// sees (the nebula, the button, the white lines of each screen).

#include <cstdlib>

#include "tests/e2e/fixture.h"

namespace e2e {
namespace {

struct Box {
  int x, y, width, height;
};
// In pixels of an 800 x 600 screen.
constexpr Box kTitle{16, 0, 401, 60};          // screen1 "Sign on to the Internet "
constexpr Box kButton{32, 320, 289, 65};       // screen1 "Click Here to Begin"
constexpr Box kSurf{616, 456, 184, 41};        // screen1 "Surf the Net"
constexpr Box kEmail{576, 496, 217, 41};       // screen1 "E-mail Friends"
constexpr Box kConnecting{330, 335, 312, 50};  // screen7 "Please wait, we are connecting ..."
constexpr Box kInsert{350, 256, 379, 54};      // screen8 "Please insert dollar bills now"
constexpr Box kAlready{8, 312, 634, 73};       // screen7 "You're already Connected!"
// Enough pixels of a colour in a box for a line of text; the nebula alone
// has fewer than ten near-white pixels in each of these boxes.
constexpr int kText = 150;

bool near(uint32_t colour, uint32_t wanted, int tolerance = 24) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((colour >> shift) & 0xFF);
    const int b = static_cast<int>((wanted >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

class SignOnTest : public KioskTest {
 protected:
  // A kiosk waiting for its first bill; the stand-in dialler connects
  // `connect_ms` after it is started ("never" for never).
  pid_t start_waiting(const std::string& connect_ms, int seconds_a_dollar = 600) {
    prepare(connect_ms, seconds_a_dollar);
    kiosk().acceptor();
    pid_t pid = kiosk().start();
    EXPECT_TRUE(wait_helpers(1));
    EXPECT_TRUE(kiosk().wait_port_open(pid, kDeadline)) << "the kiosk never opened COM2";
    return pid;
  }
  void prepare(const std::string& connect_ms, int seconds_a_dollar) {
    kiosk().write("pail.ini", rate_table(5, seconds_a_dollar));
    kiosk().write("timeleft.txt", " 0 \r\n");
    kiosk().write("dun.txt", "\"Home, Sweet; Home\",x\r\n");
    const char* path = std::getenv("PATH");
    kiosk().environment = {
        std::string("PATH=") + KIOSK_BUILD_DIR +
            "/dialler:" + (path != nullptr ? path : "/usr/bin:/bin"),
        "RUNDLL_LOG=" + kiosk().path("dials.txt"),
        "RUNDLL_CONNECT_MS=" + connect_ms,
    };
  }

  int count(Box b, const std::function<bool(uint32_t)>& is) {
    int n = 0;
    for (uint32_t c : kiosk().screen().region(b.x, b.y, b.width, b.height)) n += is(c);
    return n;
  }
  static bool white(uint32_t c) { return near(c, 0xFFFFFF, 15); }
  static bool yellow(uint32_t c) { return near(c, 0xFFFF00, 40); }
  static bool button_face(uint32_t c) {
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r == g && g == b && r >= 0xC0 && r < 0xF8;
  }

  bool nebula() {
    Screen& s = kiosk().screen();
    return near(s.pixel(700, 100), 0xA0320C) && near(s.pixel(400, 150), 0x8644D4) &&
           near(s.pixel(600, 250), 0x581004);
  }
  bool attract() {
    return nebula() && count(kTitle, white) >= kText && count(kButton, button_face) >= 5000;
  }
  bool dialling() {
    return nebula() && count(kConnecting, white) >= kText && count(kButton, button_face) < 100;
  }
  bool connected() {
    return nebula() && count(kInsert, white) >= kText && count(kConnecting, white) < 20;
  }
  bool wait_for(const std::function<bool()>& what, std::chrono::milliseconds timeout = kDeadline) {
    return wait_until(what, timeout, 200ms);
  }
};

TEST_F(SignOnTest, AttractScreenBlinksThenEnterDialsConnectsAndComesBack) {
  start_waiting("3000");
  ASSERT_TRUE(wait_for([&] { return attract(); })) << "no attract screen";

  // The icon: a blue disc with a white cross in a black box, bottom right.
  Screen& s = kiosk().screen();
  EXPECT_TRUE(near(s.pixel(784, 560), 0xFFFFFF)) << std::hex << s.pixel(784, 560);
  EXPECT_TRUE(near(s.pixel(776, 552), 0x0000FF)) << std::hex << s.pixel(776, 552);
  EXPECT_TRUE(near(s.pixel(768, 544), 0x000000)) << std::hex << s.pixel(768, 544);

  // The light passes from "Surf the Net" to "E-mail Friends".
  ASSERT_TRUE(wait_for([&] { return count(kSurf, yellow) >= 50; }, 15s)) << "no yellow label";
  EXPECT_TRUE(wait_for([&] { return count(kEmail, yellow) >= 50 && count(kSurf, yellow) < 5; }, 3s))
      << "the light did not move on";
  EXPECT_TRUE(wait_for([&] { return count(kSurf, white) >= 30 && count(kEmail, white) >= 30; }, 6s))
      << "the labels did not turn white again";

  // Enter presses "Click Here to Begin": the dial command and the dialling screen.
  ASSERT_TRUE(s.key("Return"));
  ASSERT_TRUE(wait_for([&] { return dialling(); })) << "no dialling screen";
  EXPECT_TRUE(wait_for([&] { return !kiosk().read("dials.txt").empty(); }));
  EXPECT_EQ(kiosk().read("dials.txt"), "rundll [rnaui.dll,RnaDial] [Home, Sweet; Home]\n");

  // The dialler connects: its window is found and the connected screen shows.
  ASSERT_TRUE(wait_for([&] { return connected(); })) << "no connected screen";
  EXPECT_FALSE(kiosk().screen().viewable("Connected To Home, Sweet; Home").empty());
  const auto seen = std::chrono::steady_clock::now();

  // 30 seconds after its load the attract screen is back.
  ASSERT_TRUE(wait_for([&] { return attract(); }, 60s)) << "the attract screen did not return";
  const auto after = std::chrono::steady_clock::now() - seen;
  EXPECT_GE(after, 27s);
  EXPECT_LE(after, 45s);
  // Dialled once; the connection stays up.
  EXPECT_EQ(kiosk().read("dials.txt"), "rundll [rnaui.dll,RnaDial] [Home, Sweet; Home]\n");
  EXPECT_FALSE(kiosk().screen().viewable("Connected To Home, Sweet; Home").empty());
}

TEST_F(SignOnTest, ABillWhileDiallingStartsTheSessionAndTheScreensGo) {
  // A session program without a window, so that the screen behind shows.
  kiosk().write("tasgrove.exe", "#!/bin/sh\nexec sleep 600\n");
  start_waiting("never");
  ASSERT_TRUE(wait_for([&] { return attract(); })) << "no attract screen";
  ASSERT_TRUE(kiosk().screen().key("space"));
  ASSERT_TRUE(wait_for([&] { return dialling(); })) << "no dialling screen";
  ASSERT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1", 0), 0u);
  ASSERT_TRUE(wait_for([&] { return timer_window().has_value(); })) << "no session";
  EXPECT_TRUE(wait_for([&] { return !nebula(); })) << "a sign-on screen is still up";
  sleep_for(2s);
  EXPECT_FALSE(nebula());
  EXPECT_EQ(kiosk().read("dials.txt"), "rundll [rnaui.dll,RnaDial] [Home, Sweet; Home]\n");
}

// The keyboard on the full-screen screens: they cover every other window, so
// the keys typed there are theirs, whoever had the focus before.

TEST_F(SignOnTest, AfterASessionEnterBeginsAndTheProgramLeftOpenGetsNoKey) {
  // One dollar buys 6 seconds; the stand-in session program stays open with
  // the focus, as a browser that z.exe does not close.
  start_waiting("never", 6);
  ASSERT_TRUE(wait_for([&] { return attract(); })) << "no attract screen";
  ASSERT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1", 0), 0u);
  ASSERT_TRUE(wait_for([&] { return kiosk().read("keys.txt") == "y"; }, 60s))
      << "the session's keystroke did not reach its program: \"" << kiosk().read("keys.txt")
      << "\"";
  ASSERT_TRUE(wait_for([&] { return attract(); })) << "the attract screen did not return";
  ASSERT_TRUE(first_viewable(kiosk().screen().windows(), "key catcher").has_value());

  ASSERT_TRUE(kiosk().screen().key("Return"));
  EXPECT_TRUE(wait_for([&] { return dialling(); })) << "Enter did not begin";
  EXPECT_TRUE(wait_for([&] { return !kiosk().read("dials.txt").empty(); }));
  sleep_for(500ms);
  EXPECT_EQ(kiosk().read("keys.txt"), "y") << "the key reached the hidden program";
}

class PasswordClosedTest : public SignOnTest {
 protected:
  // Opens the password window from the attract screen and lets `close`
  // close it: the keys are the attract screen's again. The icon, clicked,
  // has its focus; Tab passes it on to the button, which Enter presses.
  void enter_begins_after(const std::function<void()>& close) {
    start_waiting("never");
    ASSERT_TRUE(wait_for([&] { return attract(); })) << "no attract screen";
    ASSERT_TRUE(kiosk().screen().click(784, 560));  // the icon
    ASSERT_TRUE(
        wait_until([&] { return password().has_value() && password()->focused; }, kDeadline))
        << "no focused password window";
    close();
    ASSERT_TRUE(wait_until([&] { return !password().has_value(); }, 60s, 100ms))
        << "the password window stays";
    ASSERT_TRUE(wait_for([&] { return attract(); }));
    ASSERT_TRUE(kiosk().screen().key("Tab"));
    ASSERT_TRUE(kiosk().screen().key("Return"));
    EXPECT_TRUE(wait_for([&] { return dialling(); })) << "Tab and Enter did not begin";
  }
  std::optional<Window> password() {
    std::optional<Window> w = first_viewable(kiosk().screen().windows(), "password");
    return w && w->title == "password" ? w : std::nullopt;
  }
};

TEST_F(PasswordClosedTest, ByItsCloseBox) {
  enter_begins_after([&] { EXPECT_TRUE(kiosk().screen().close("password")); });
}

TEST_F(PasswordClosedTest, ByItsThirtySeconds) {
  enter_begins_after([] {});
}

TEST_F(SignOnTest, AConnectionWindowWithTheFocusGetsNoKeyOfTheAttractScreen) {
  // The dialler's window of the connection that dun.txt names is up and has
  // the focus before the kiosk starts.
  prepare("never", 600);
  kiosk().run({kiosk().build().tools_dir + "/key_catcher", "--title",
               "Connected To Home, Sweet; Home", kiosk().path("dialler-keys.txt")});
  ASSERT_TRUE(wait_until(
      [&] {
        auto w = first_viewable(kiosk().screen().windows(), "Connected To Home, Sweet; Home");
        return w && w->focused;
      },
      kDeadline));
  sleep_for(3500ms);  // past the stand-in's first seconds, in which it takes the focus back
  kiosk().acceptor();
  pid_t pid = kiosk().start();
  ASSERT_TRUE(kiosk().wait_port_open(pid, kDeadline));
  ASSERT_TRUE(wait_for([&] { return attract(); })) << "no attract screen";

  // Enter begins, and finds the connection up: no dialling.
  ASSERT_TRUE(kiosk().screen().key("Return"));
  EXPECT_TRUE(wait_for([&] {
    return nebula() && count(kButton, button_face) < 100 && count(kAlready, white) >= kText;
  })) << "Enter did not begin";
  sleep_for(500ms);
  EXPECT_EQ(kiosk().read("dialler-keys.txt"), "");
  EXPECT_EQ(kiosk().read("dials.txt"), "");
}

}  // namespace
}  // namespace e2e
