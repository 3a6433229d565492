// The operator's way out on the real attract screen: a click on the icon
// opens the password window, the password typed key by key through the X
// server starts the exit helper once, at its last key, the window shows
// only the mask, and it closes 30 seconds after it opened, a second click
// in between notwithstanding.

#include <algorithm>
#include <chrono>
#include <set>

#include "tests/e2e/fixture.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The icon picture of the attract screen, 32 x 32 pixels, bottom right.
constexpr int kIconX = 768, kIconY = 544;
// Text1 within the password window's client area, in pixels.
constexpr int kBoxX = 24, kBoxY = 32, kBoxWidth = 185, kBoxHeight = 25;
constexpr uint32_t kDarkRed = 0x800000;

const std::string kExit = "dolbran.exe [DOS]";

using Picture = std::vector<uint32_t>;

int dark_pixels(const Picture& p) {
  return static_cast<int>(std::count_if(p.begin(), p.end(), [](uint32_t c) {
    return ((c >> 16) & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && (c & 0xFF) < 0x80;
  }));
}

// X keysym names of a text: letters stand for themselves.
std::vector<std::string> keys_of(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) keys.push_back(c == ' ' ? "space" : std::string(1, c));
  return keys;
}

class PasswordTest : public KioskTest {
 protected:
  Picture box(const Window& w) {
    return kiosk().screen().region(w.x + kBoxX, w.y + kBoxY, kBoxWidth, kBoxHeight);
  }
  // The text box as it looks over a while: the caret blinks, so each of its
  // phases is caught.
  std::set<Picture> box_phases(const Window& w) {
    std::set<Picture> seen;
    const auto until = Clock::now() + 1500ms;
    while (Clock::now() < until) {
      seen.insert(box(w));
      sleep_for(100ms);
    }
    seen.erase(Picture{});
    return seen;
  }
  std::optional<Window> password_window() {
    std::optional<Window> w = first_viewable(kiosk().screen().windows(), "password");
    if (w && w->title != "password") return std::nullopt;
    return w;
  }
  bool type(const std::string& text) {
    for (const std::string& key : keys_of(text))
      if (!kiosk().screen().key(key)) return false;
    return true;
  }
};

TEST_F(PasswordTest, IconOpensItThePasswordStartsTheExitHelperOnceMaskedAndItClosesAfter30s) {
  kiosk().write("pail.ini", rate_table(5, 600));
  kiosk().write("timeleft.txt", " 0 \r\n");
  kiosk().acceptor();
  pid_t pid = kiosk().start();
  ASSERT_TRUE(wait_helpers(1));
  ASSERT_TRUE(kiosk().wait_port_open(pid, kDeadline));
  // The icon, drawn: a white cross on a blue disc in a black box.
  Screen& s = kiosk().screen();
  ASSERT_TRUE(wait_until(
      [&] {
        return s.pixel(kIconX + 16, kIconY + 16) == 0xFFFFFF &&
               s.pixel(kIconX + 8, kIconY + 8) == 0x0000FF && s.pixel(kIconX, kIconY) == 0;
      },
      kDeadline, 200ms))
      << "no icon on the attract screen";
  EXPECT_FALSE(password_window().has_value());

  ASSERT_TRUE(s.click(kIconX + 16, kIconY + 16));
  const auto clicked = Clock::now();
  std::optional<Window> w;
  ASSERT_TRUE(wait_until([&] { return (w = password_window()) && w->focused; }, kDeadline))
      << "no focused password window after the click";
  const std::string id = w->id;
  const Picture empty = box(*w);
  ASSERT_FALSE(empty.empty());

  // Nothing is started before the last key, and exactly once at it.
  const std::vector<std::string> keys = keys_of("garden moss thin");
  ASSERT_EQ(keys.size(), 16u);
  ASSERT_TRUE(type("garden moss thi"));
  sleep_for(2s);  // a start would show by now
  EXPECT_EQ(kiosk().count_starts(kExit), 0u) << "started before the last key";
  ASSERT_TRUE(s.key(keys.back()));
  EXPECT_TRUE(wait_until([&] { return kiosk().count_starts(kExit) == 1; }, kDeadline))
      << "the password started nothing";

  // Only the mask shows: the password looks exactly like any other text of
  // its length, and not like the empty box.
  const std::set<Picture> masked = box_phases(*w);
  ASSERT_FALSE(masked.empty());
  for (const Picture& p : masked) EXPECT_GT(dark_pixels(p), dark_pixels(empty) + 32);
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(s.key("BackSpace"));
  ASSERT_TRUE(type("mmmmmmmmmmmmmmmm"));
  EXPECT_TRUE(wait_until([&] { return masked.count(box(*w)) == 1; }, 5s, 30ms))
      << "the typed text is not shown as 16 mask characters";
  const std::set<Picture> other = box_phases(*w);
  EXPECT_EQ(kiosk().count_starts(kExit), 1u);

  // A click elsewhere on the attract screen raises it over the window; a
  // second click on the icon brings the same window to the front, its text
  // kept.
  ASSERT_TRUE(s.click(700, 150));
  ASSERT_TRUE(wait_until([&] { return s.pixel(w->x + 4, w->y + 4) != kDarkRed; }, kDeadline))
      << "the attract screen did not come over the window";
  // Late enough that a renewed 30 seconds would show in the closing time.
  wait_until([&] { return Clock::now() - clicked >= 15s; }, 15s, 100ms);
  ASSERT_LT(Clock::now() - clicked, 24s) << "too slow to try a second click before the closing";
  ASSERT_TRUE(s.click(kIconX + 16, kIconY + 16));
  const auto clicked_again = Clock::now();
  EXPECT_TRUE(wait_until(
      [&] {
        std::optional<Window> again = password_window();
        return again && again->id == id && again->focused &&
               s.pixel(again->x + 4, again->y + 4) == kDarkRed && other.count(box(*again)) == 1;
      },
      kDeadline))
      << "the second click did not bring the window to the front with its text";

  // Gone 30 seconds after the first opening, which the second click does not renew.
  ASSERT_TRUE(wait_until([&] { return !password_window(); }, 60s, 100ms))
      << "the password window stays";
  const auto gone = Clock::now();
  EXPECT_GE(gone - clicked, 28s);
  EXPECT_LE(gone - clicked, 45s);
  EXPECT_LT(gone - clicked_again, 24s) << "the second click renewed the 30 seconds";
  EXPECT_EQ(kiosk().count_starts(kExit), 1u);
  EXPECT_TRUE(is_alive(pid));
}

}  // namespace
}  // namespace e2e
