// Whole sessions of the real program: a bill on the serial line starts the
// session, the timer window counts on top of everything, the time is saved,
// logged and cleaned up after, and a restart resumes the saved time.

#include <signal.h>

#include "tests/e2e/fixture.h"

namespace e2e {
namespace {

std::vector<std::string> lines_matching(const std::vector<std::string>& lines,
                                        const std::string& pattern) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (matches(line, pattern)) out.push_back(line);
  }
  return out;
}

using SessionTest = KioskTest;

TEST_F(SessionTest, BillStartsASessionThatCountsDownAndCleansUp) {
  // A dollar buys 10 seconds; the saved time is rewritten after each fall of
  // more than 5 seconds.
  kiosk().write("pail.ini", rate_table(5, 10));
  kiosk().write("timeleft.txt", " 0 \r\n");
  kiosk().write("programs.txt", "first\r\n\r\ntwo words\r\nx; touch INJECTED\r\n");
  kiosk().acceptor();  // on the line before the kiosk looks for COM2
  pid_t pid = kiosk().start();
  ASSERT_TRUE(wait_helpers(1));
  ASSERT_TRUE(kiosk().wait_port_open(pid, kDeadline)) << "the kiosk never opened COM2";
  sleep_for(1s);
  EXPECT_FALSE(timer_window()) << "the timer window shows before any bill";
  EXPECT_EQ(kiosk().count_starts("tasgrove.exe"), 0u);

  ASSERT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1", 0), 0u);

  // Watch the whole session: captions, saved times, the window on top.
  std::vector<std::string> captions;
  std::vector<std::string> saved{kiosk().read("timeleft.txt")};
  bool extended = false;
  // The session program's window (it covers the screen) maps while the
  // window manager may still be raising the timer window to its layer: from
  // the first look that finds the timer on top, it must stay there.
  int program_seen = 0, on_top_seen = 0, covered_after = 0;
  std::optional<Window> on_top;
  std::vector<std::string> focus;  // which window had the keyboard, as it changed
  bool ended = wait_until(
      [&] {
        std::string now = kiosk().read("timeleft.txt");
        if (!now.empty() && now != saved.back()) saved.push_back(now);
        const std::vector<Window> screen = kiosk().screen().windows();
        std::string focused = "(none)";
        for (const Window& w : screen) {
          if (w.focused) focused = w.id + " " + w.title;
        }
        if (focus.empty() || focus.back() != focused) focus.push_back(focused);
        if (std::optional<Window> w = first_viewable(screen, "Time Left")) {
          // Before its first pass the window keeps its design caption.
          if (w->title != "Time Left" && (captions.empty() || captions.back() != w->title)) {
            captions.push_back(w->title);
          }
          if (std::optional<Window> program = first_viewable(screen, "key catcher")) {
            ++program_seen;
            if (w->stack > program->stack) {
              ++on_top_seen;
              if (!on_top) {
                on_top = w;
                // Bottom-right corner of its client area, inside the 3-pixel
                // border: the blue background.
                const int x = w->x + w->width - 5, y = w->y + w->height - 5;
                EXPECT_TRUE(
                    wait_until([&] { return kiosk().screen().pixel(x, y) == 0x0000FFu; }, 10s))
                    << "the timer window is not drawn on top";
              }
            } else if (on_top_seen > 0) {
              ++covered_after;
            }
          }
          // A second bill late in the session lengthens it.
          if (!extended && matches(w->title, kCaption) && caption_seconds(w->title) <= 7) {
            extended = true;
            EXPECT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1", 0), 0u);
          }
        }
        return kiosk().count_starts("z.exe [x; touch INJECTED]") > 0;
      },
      90s, 30ms);
  ASSERT_TRUE(ended) << "the session did not end";
  EXPECT_GT(program_seen, 0) << "the session program's window never showed";
  ASSERT_TRUE(on_top.has_value()) << "the session program covered the timer window all along";
  EXPECT_EQ(covered_after, 0) << "the timer window fell below the session program (" << on_top_seen
                              << " looks on top)";
  EXPECT_TRUE(extended);

  // The caption counted down, and rose once with the second bill.
  ASSERT_GE(captions.size(), 5u);
  int rises = 0;
  for (size_t i = 0; i < captions.size(); ++i) {
    ASSERT_TRUE(matches(captions[i], kCaption)) << captions[i];
    if (i > 0 && caption_seconds(captions[i]) > caption_seconds(captions[i - 1])) ++rises;
  }
  EXPECT_EQ(rises, 1);
  EXPECT_LE(caption_seconds(captions.front()), 10);

  // The keystroke reaches the focused session program.
  std::string focus_text;
  for (const std::string& f : focus) focus_text += "\n  " + f;
  EXPECT_TRUE(wait_until([&] { return kiosk().read("keys.txt") == "y"; }, kDeadline))
      << "keys typed: \"" << kiosk().read("keys.txt")
      << "\"; the focus during the session:" << focus_text;

  // Helpers, session program, then one clean-up start per line of
  // programs.txt in file order, each line one literal argument.
  std::vector<std::string> expected{
      "vorlund.exe",   "quessin.exe", "pembril.exe",       "tasgrove.exe",
      "z.exe [first]", "z.exe []",    "z.exe [two words]", "z.exe [x; touch INJECTED]"};
  EXPECT_TRUE(wait_start_lines(expected));
  EXPECT_EQ(kiosk().start_lines(), expected);
  EXPECT_FALSE(file_exists(kiosk().path("INJECTED"))) << "a line of programs.txt ran a command";
  // Nothing that the kiosk started is left for it to reap once it has ended.
  EXPECT_TRUE(wait_until([&] { return zombie_children(pid).empty(); }, 5s))
      << zombie_children(pid).size() << " zombies";

  // Saved time: the session bought, at its start; the time that the second
  // bill raised, at once; then saves as it falls, and 0 at the end.
  if (kiosk().read("timeleft.txt") != saved.back()) saved.push_back(kiosk().read("timeleft.txt"));
  std::string seen;
  for (const std::string& s : saved) {
    ASSERT_TRUE(matches(s, R"( \d+ \r\n)")) << "\"" << s << "\"";
    seen += s.substr(0, s.size() - 2) + ",";
  }
  ASSERT_GE(saved.size(), 5u) << seen;
  EXPECT_EQ(saved.front(), " 0 \r\n");
  EXPECT_EQ(std::stoi(saved[1]), 10) << seen;
  EXPECT_GT(std::stoi(saved[2]), std::stoi(saved[1])) << seen;
  for (size_t i = 3; i < saved.size(); ++i)
    EXPECT_LT(std::stoi(saved[i]), std::stoi(saved[i - 1])) << seen;
  EXPECT_EQ(saved.back(), " 0 \r\n");

  // The log: the bill, the start, the bill in the session, the end.
  std::vector<std::string> log = crlf_lines(kiosk().read("log.txt"));
  ASSERT_EQ(log.size(), 4u) << kiosk().read("log.txt");
  EXPECT_TRUE(matches(log[0], kLogPrefix + "Dollars inserted: 1  F8 ")) << log[0];
  EXPECT_TRUE(matches(log[1], kLogPrefix + R"(Session started \(Previous session ended: )" +
                                  R"(\S.*\Swith 10 seconds remaining\))"))
      << log[1];
  EXPECT_TRUE(matches(log[2], kLogPrefix + "Dollars inserted: 1  F8 ")) << log[2];
  EXPECT_TRUE(matches(log[3], kLogPrefix + "Session Ended")) << log[3];

  // Back to waiting: the timer window goes away and the next bill starts
  // another session.
  EXPECT_TRUE(wait_until([&] { return !timer_window(); }, kDeadline)) << "the timer window stays";
  ASSERT_TRUE(kiosk().wait_port_open(pid, kDeadline)) << "the port was not opened again";
  ASSERT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1", 0), 0u);
  EXPECT_TRUE(wait_until([&] { return timer_window().has_value(); }, kDeadline));
  EXPECT_TRUE(wait_until([&] { return kiosk().count_starts("tasgrove.exe") == 2; }, kDeadline));
}

TEST_F(SessionTest, KilledMidSessionTheNextStartResumesTheSavedTime) {
  const pid_t first = start_with_a_dollar(rate_table(5, 30));
  if (HasFailure()) return;

  // The 30 seconds are saved at the session's start; the next save comes
  // once more than 5 of them have gone.
  std::string saved;
  ASSERT_TRUE(wait_until(
      [&] {
        saved = kiosk().read("timeleft.txt");
        return matches(saved, R"( \d+ \r\n)") && std::stoi(saved) > 0 && std::stoi(saved) < 30;
      },
      kDeadline))
      << "nothing saved during the session";
  int left = std::stoi(saved);
  EXPECT_LT(left, 30);
  ASSERT_EQ(kill(first, SIGKILL), 0);
  ASSERT_TRUE(kiosk().exit_status(first, kDeadline).has_value());
  EXPECT_EQ(kiosk().read("timeleft.txt"), saved);
  size_t log_lines = crlf_lines(kiosk().read("log.txt")).size();

  // No other copy runs now, so an empty command line runs; no bill is needed.
  pid_t second = kiosk().start();
  std::optional<Window> timer;
  ASSERT_TRUE(wait_until([&] { return (timer = timer_window()).has_value(); }, kDeadline))
      << "the saved session was not resumed";
  if (matches(timer->title, kCaption)) {
    EXPECT_LE(caption_seconds(timer->title), left);
  }
  EXPECT_TRUE(wait_until([&] { return kiosk().count_starts("tasgrove.exe") == 2; }, kDeadline));
  EXPECT_TRUE(wait_helpers(2));
  EXPECT_EQ(kiosk().count_starts("pembril.exe"), 2u);
  EXPECT_TRUE(is_alive(second));

  // The resumed session's start record carries the saved time; no bill came.
  std::vector<std::string> log = crlf_lines(kiosk().read("log.txt"));
  ASSERT_EQ(log.size(), log_lines + 1) << kiosk().read("log.txt");
  EXPECT_TRUE(matches(log.back(), kLogPrefix + R"(Session started \(Previous session ended: )" +
                                      R"(\S.*\Swith )" + std::to_string(left) +
                                      R"( seconds remaining\))"))
      << log.back();
  EXPECT_TRUE(lines_matching(log, ".*Session Ended.*").empty());
}

}  // namespace
}  // namespace e2e
