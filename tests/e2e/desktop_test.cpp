// The kiosk desktop (openbox with desktop/openbox-rc.xml, as scripts/with-x.sh
// starts it): a full-screen session program keeps the focus and the
// keystroke, yet the timer window and its notices stay visible above it; the
// window manager offers no way to close, minimize or maximize them; Alt+F4
// closes nothing. And without a display the kiosk says so and fails.

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "tests/e2e/fixture.h"

namespace e2e {
namespace {

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += " " + n;
  return out;
}

using DesktopTest = KioskTest;

TEST_F(DesktopTest, TimerAndNoticesStayAboveAFullScreenSessionProgramThatKeepsTheKeystroke) {
  // One dollar buys 20 seconds: "Warning" at once, "NO MORE BILLS" for the last ten.
  kiosk().write("pail.ini", rate_table(5, 20));
  kiosk().write("timeleft.txt", " 0 \r\n");
  kiosk().write("tasgrove.exe", "#!/bin/sh\nprintf '%s\\n' \"$$ tasgrove.exe\" >> '" +
                                    kiosk().path("starts.txt") + "'\nexec '" +
                                    kiosk().build().tools_dir + "/key_catcher' --full-screen '" +
                                    kiosk().path("keys.txt") + "'\n");
  kiosk().acceptor();  // on the line before the kiosk looks for COM2
  pid_t pid = kiosk().start();
  ASSERT_TRUE(wait_helpers(1));
  ASSERT_TRUE(kiosk().wait_port_open(pid, kDeadline));
  ASSERT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1", 0), 0u);

  // The session program covers the screen, full screen, with the focus.
  std::optional<Window> program;
  ASSERT_TRUE(wait_until(
      [&] {
        program = first_viewable(kiosk().screen().windows(), "key catcher");
        return program && program->focused &&
               has(kiosk().screen().window_manager_view(program->id).states,
                   "_NET_WM_STATE_FULLSCREEN");
      },
      kDeadline))
      << "the stand-in never held the focus full screen";
  const Screen::Managed program_view = kiosk().screen().window_manager_view(program->id);
  EXPECT_TRUE(program_view.managed);
  // The probe sees the actions of a window that the window manager manages.
  EXPECT_TRUE(has(program_view.actions, "_NET_WM_ACTION_CLOSE")) << joined(program_view.actions);

  // Each window, once seen above the program: where its client area shows
  // its background colour, and the title bar that the kiosk draws.
  struct Expected {
    std::string title;
    uint32_t background;
  };
  const std::vector<Expected> expected{
      {"Time Left", 0x0000FF}, {"Warning", 0x0000FF}, {"NO MORE BILLS", 0xFF0000}};
  std::map<std::string, int> checked;
  bool alt_f4_sent = false;
  bool ended = wait_until(
      [&] {
        const std::vector<Window> screen = kiosk().screen().windows();
        const std::optional<Window> catcher = first_viewable(screen, "key catcher");
        for (const Expected& e : expected) {
          std::optional<Window> w = first_viewable(screen, e.title);
          if (!w || !catcher || checked.count(e.title)) continue;
          checked[e.title] = 1;
          SCOPED_TRACE(e.title);
          EXPECT_GT(w->stack, catcher->stack) << "below the full-screen program";
          EXPECT_TRUE(wait_until(
              [&] {
                return kiosk().screen().pixel(w->x + w->width - 5, w->y + w->height - 5) ==
                       e.background;
              },
              10s))
              << "not drawn over the program";
          EXPECT_EQ(kiosk().screen().pixel(w->x + w->width - 5, w->y + 4), 0x000080u)
              << "no title bar";
          const Screen::Managed view = kiosk().screen().window_manager_view(w->id);
          EXPECT_FALSE(view.managed);
          EXPECT_TRUE(view.frame.empty() || view.frame == std::vector<int>(4, 0));
          for (const char* action :
               {"_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                "_NET_WM_ACTION_MAXIMIZE_VERT"})
            EXPECT_FALSE(has(view.actions, action)) << action;
        }
        // Alt+F4 while the program has the focus closes nothing.
        if (!alt_f4_sent && catcher && catcher->focused && checked.count("Time Left")) {
          alt_f4_sent = true;
          EXPECT_TRUE(kiosk().screen().key("alt+F4"));
        }
        return kiosk().count_starts("tasgrove.exe") == 1 && kiosk().read("keys.txt") == "y";
      },
      90s, 30ms);
  EXPECT_TRUE(ended) << "the keystroke did not reach the full-screen program: \""
                     << kiosk().read("keys.txt") << "\"";
  EXPECT_TRUE(alt_f4_sent);
  for (const Expected& e : expected) EXPECT_EQ(checked.count(e.title), 1u) << e.title;
  EXPECT_TRUE(first_viewable(kiosk().screen().windows(), "key catcher").has_value())
      << "Alt+F4 closed the session program";
  EXPECT_TRUE(is_alive(pid));
  EXPECT_EQ(kiosk().running_copies(), std::vector<pid_t>{pid});
}

// Another program's unmanaged window: one that covers the screen (a screen
// saver, a video player's full screen) has the timer and the warning above it
// again within a second; a menu-size popup over the timer stays above it.
TEST_F(DesktopTest, TimerComesBackAboveAFullScreenUnmanagedWindowButLeavesAPopupAbove) {
  // One dollar buys 50 seconds: "Warning" from the start of the session.
  kiosk().write("pail.ini", rate_table(5, 50));
  kiosk().write("timeleft.txt", " 0 \r\n");
  kiosk().acceptor();
  pid_t pid = kiosk().start();
  ASSERT_TRUE(wait_helpers(1));
  ASSERT_TRUE(kiosk().wait_port_open(pid, kDeadline));
  ASSERT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1", 0), 0u);

  std::optional<Window> timer, warning;
  // A point of each window's client area that shows its blue background.
  auto shown = [&](const Window& w) {
    return kiosk().screen().pixel(w.x + w.width - 5, w.y + w.height - 5) == 0x0000FFu;
  };
  ASSERT_TRUE(wait_until(
      [&] {
        const std::vector<Window> screen = kiosk().screen().windows();
        timer = first_viewable(screen, "Time Left");
        warning = first_viewable(screen, "Warning");
        return timer && warning && shown(*timer) && shown(*warning);
      },
      kDeadline));

  const std::string tool = kiosk().build().tools_dir + "/unmanaged_window";
  auto mapped = [&] { return !kiosk().screen().viewable("unmanaged").empty(); };
  {
    SCOPED_TRACE("full screen");
    Running cover({tool, "0", "0", "0", "0"});
    ASSERT_TRUE(wait_until(mapped, kDeadline));
    EXPECT_TRUE(wait_until([&] { return shown(*timer) && shown(*warning); }, 1s, 20ms))
        << "hidden under the full-screen window";
  }
  {
    SCOPED_TRACE("menu-size popup over the timer");
    Running popup(
        {tool, std::to_string(timer->x - 2), std::to_string(timer->y - 60), "200", "200"});
    ASSERT_TRUE(wait_until(mapped, kDeadline));
    EXPECT_FALSE(wait_until([&] { return shown(*timer); }, 2s, 50ms))
        << "the timer came over the popup";
    EXPECT_EQ(kiosk().screen().pixel(timer->x + timer->width - 5, timer->y + timer->height - 5),
              0x00FF00u);
    EXPECT_TRUE(shown(*warning));
  }
  EXPECT_TRUE(is_alive(pid));
}

// Without a display Qt would abort with a misleading message; the kiosk
// says what is wrong and fails with status 1, before it starts anything.
TEST(HeadlessStartTest, TheKioskSaysSoAndExitsWithStatusOne) {
  Kiosk kiosk(Build{KIOSK_EXE, KIOSK_BUILD_DIR});
  kiosk.write("pail.ini", rate_table(5, 10));
  struct Case {
    const char* name;
    std::string environment;
    std::string message;
  };
  const Case cases[] = {
      {"unset", "-u DISPLAY", "no X display (DISPLAY is not set)"},
      {"unreachable", "DISPLAY=:65000", "no X display at \":65000\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string err = kiosk.path(std::string("stderr-") + c.name);
    const std::string command = "cd '" + kiosk.dir() + "' && env -u QT_QPA_PLATFORM " +
                                c.environment + " ./TWtime32.exe 2>'" + err + "' >/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(read_file(err).find("The kiosk cannot start: " + c.message), std::string::npos)
        << read_file(err);
  }
  EXPECT_EQ(kiosk.read("starts.txt"), "") << "helpers started without a display";
}

}  // namespace
}  // namespace e2e
