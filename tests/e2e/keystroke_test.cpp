// The keystroke at a session's end as the session program receives it, with
// the keyboard in a state that changes what a key types.

#include <cstdlib>

#include "tests/e2e/fixture.h"

namespace e2e {
namespace {

class KeystrokeTest : public KioskTest {
 protected:
  // The display is shared with the tests that follow: put its keyboard back.
  void TearDown() override {
    if (changed_) {
      keyboard("keyboard_state 0 off");
      std::system("setxkbmap -layout us");
    }
    KioskTest::TearDown();
  }
  // Runs a keyboard tool of the build and returns what it printed.
  std::string keyboard(const std::string& command) {
    changed_ = true;
    const std::string out = kiosk().path("keyboard.out");
    std::system((std::string(KIOSK_BUILD_DIR) + "/" + command + " > " + out).c_str());
    return kiosk().read("keyboard.out");
  }

 private:
  bool changed_ = false;
};

TEST_F(KeystrokeTest, TheSessionProgramGetsYWithCapsLockOnInAnotherLayout) {
  // The Russian layout in use: the key marked "y" types a Cyrillic letter,
  // and Caps Lock would make any letter a capital.
  ASSERT_EQ(std::system("setxkbmap -layout us,ru"), 0);
  ASSERT_EQ(keyboard("keyboard_state 1 on"), "group 1 caps on\n");

  kiosk().write("pail.ini", rate_table(1, 2));
  kiosk().write("timeleft.txt", " 0 \r\n");
  kiosk().acceptor();
  pid_t pid = kiosk().start();
  ASSERT_TRUE(kiosk().wait_port_open(pid, kDeadline));
  ASSERT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1", 0), 0u);
  EXPECT_TRUE(wait_until([&] { return !kiosk().read("keys.txt").empty(); }, kDeadline));
  sleep_for(500ms);
  EXPECT_EQ(kiosk().read("keys.txt"), "y");
  EXPECT_EQ(keyboard("keyboard_state"), "group 1 caps on\n") << "the keyboard was left changed";
}

}  // namespace
}  // namespace e2e
