// The timer's "Hide" button, which the keyboard can press while the timer has
// the focus: the minimized timer leaves its taskbar button at the bottom of
// the screen, counting, kept above a full-screen session program; later
// sessions show it so as well; one click brings the timer back.

#include "tests/e2e/fixture.h"

namespace e2e {
namespace {

class TaskbarButtonTest : public KioskTest {
 protected:
  // The timer window at its place (the client area at 4, 441 in its frame).
  std::optional<Window> timer_at_its_place() {
    for (const Window& w : kiosk().screen().viewable("Time Left"))
      if (w.y < 500) return w;
    return std::nullopt;
  }
  // A window titled as the timer along the bottom edge of the screen.
  std::optional<Window> button() {
    for (const Window& w : kiosk().screen().viewable("Time Left"))
      if (w.y >= 500) return w;
    return std::nullopt;
  }
  // Watches the button for `how_long`: it stays on screen in its place, the
  // timer window stays away, and the button's title counts down.
  void watch_button(std::chrono::milliseconds how_long) {
    std::vector<std::string> titles;
    const auto end = std::chrono::steady_clock::now() + how_long;
    while (std::chrono::steady_clock::now() < end) {
      const std::optional<Window> b = button();
      ASSERT_TRUE(b.has_value()) << "the button left the screen";
      ASSERT_FALSE(timer_at_its_place()) << "the minimized timer is on screen";
      ASSERT_EQ(std::vector<int>({b->x, b->y, b->width, b->height}),
                std::vector<int>({2, 576, 160, 22}));
      if (titles.empty() || titles.back() != b->title) titles.push_back(b->title);
      sleep_for(100ms);
    }
    for (size_t i = 0; i < titles.size(); ++i) {
      EXPECT_TRUE(matches(titles[i], kCaption)) << titles[i];
      if (i > 0 && matches(titles[i], kCaption) && matches(titles[i - 1], kCaption)) {
        EXPECT_LT(caption_seconds(titles[i]), caption_seconds(titles[i - 1]));
      }
    }
    EXPECT_GE(titles.size(), 2u) << "the button's countdown stands still";
  }
};

TEST_F(TaskbarButtonTest, HideLeavesACountingButtonThatBringsTheTimerBack) {
  // The first session's program shows no window, so that the timer keeps the
  // keys; the next one's covers the screen and takes them.
  kiosk().write("tasgrove.exe", "#!/bin/sh\nprintf '%s\\n' \"$$ tasgrove.exe\" >> '" +
                                    kiosk().path("starts.txt") + "'\nif [ -e '" +
                                    kiosk().path("first") + "' ]; then exec '" +
                                    kiosk().build().tools_dir + "/key_catcher' --full-screen '" +
                                    kiosk().path("keys.txt") + "'; fi\n: > '" +
                                    kiosk().path("first") + "'\nexec sleep 600\n");
  // One dollar buys 66 seconds: the warning, which would take the focus,
  // comes only in the last minute.
  const pid_t pid = start_with_a_dollar(rate_table(5, 66));
  if (HasFailure()) return;

  // Tab, then Space, while the timer has the focus: "Hide".
  ASSERT_TRUE(wait_until(
      [&] {
        std::optional<Window> w = timer_window();
        return w && w->focused && matches(w->title, kCaption);
      },
      kDeadline))
      << "the timer never had the focus";
  ASSERT_TRUE(kiosk().screen().key("Tab"));
  ASSERT_TRUE(kiosk().screen().key("space"));
  ASSERT_TRUE(wait_until([&] { return !timer_at_its_place(); }, kDeadline))
      << "Hide did not minimize the timer";
  ASSERT_TRUE(wait_until([&] { return button().has_value(); }, 5s))
      << "the minimized timer left nothing on screen";
  watch_button(3s);
  if (HasFatalFailure()) return;
  // Drawn: the grey face right of the caption.
  const std::optional<Window> first = button();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(wait_until(
      [&] { return kiosk().screen().pixel(first->x + 150, first->y + 11) == 0xC0C0C0u; }, 5s))
      << "the button is not drawn";
  EXPECT_FALSE(kiosk().screen().window_manager_view(first->id).managed);

  // The session runs out; the button goes with the timer.
  ASSERT_TRUE(wait_until([&] { return !button(); }, 90s)) << "the first session did not end";
  ASSERT_TRUE(kiosk().wait_port_open(pid, kDeadline)) << "the port was not opened again";
  ASSERT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1", 0), 0u);

  // The next session shows the timer minimized: its button, counting, above
  // the full-screen session program, which keeps the focus. (Until the
  // countdown's first pass the caption is the last session's "00:00:00".)
  std::optional<Window> program;
  ASSERT_TRUE(wait_until(
      [&] {
        program = first_viewable(kiosk().screen().windows(), "key catcher");
        const std::optional<Window> b = button();
        return program && program->focused && b && matches(b->title, kCaption) &&
               caption_seconds(b->title) > 0;
      },
      kDeadline))
      << "no counting button beside the next session's focused program";
  watch_button(3s);
  if (HasFatalFailure()) return;
  std::optional<Window> second = button();
  ASSERT_TRUE(second.has_value());
  program = first_viewable(kiosk().screen().windows(), "key catcher");
  ASSERT_TRUE(program.has_value());
  EXPECT_GT(second->stack, program->stack) << "the button is below the full-screen program";
  EXPECT_EQ(kiosk().count_starts("tasgrove.exe"), 2u);

  // One click on it brings back the whole timer, at its place, above the
  // program, which keeps the keys.
  ASSERT_TRUE(kiosk().screen().click(second->x + 80, second->y + 11));
  std::optional<Window> timer;
  ASSERT_TRUE(wait_until([&] { return (timer = timer_at_its_place()).has_value(); }, kDeadline))
      << "the click did not restore the timer";
  EXPECT_EQ(std::vector<int>({timer->x, timer->y, timer->width, timer->height}),
            std::vector<int>({1, 419, 137, 60}));
  EXPECT_TRUE(wait_until([&] { return !button(); }, 5s)) << "the button stays";
  EXPECT_TRUE(wait_until(
      [&] {
        return kiosk().screen().pixel(timer->x + timer->width - 5, timer->y + timer->height - 5) ==
               0x0000FFu;
      },
      10s))
      << "the timer is not drawn";
  timer = timer_at_its_place();
  program = first_viewable(kiosk().screen().windows(), "key catcher");
  ASSERT_TRUE(timer && program);
  EXPECT_GT(timer->stack, program->stack);
  EXPECT_TRUE(program->focused) << "the click took the keys from the session program";
}

}  // namespace
}  // namespace e2e
