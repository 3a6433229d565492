// What ends the kiosk from outside: SIGTERM and SIGHUP, and a connection to
// the X display that breaks. Each time the time left is saved and a fresh
// copy carries on with the same session; only a display that is gone for
// good ends the kiosk, with its message.

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "tests/e2e/fixture.h"

namespace e2e {
namespace {

// A session-start record: its time of day and the seconds it starts with.
struct StartRecord {
  int second = 0;
  int remaining = 0;
};

std::vector<StartRecord> start_records(const std::string& log) {
  static const std::regex pattern(R"(\d\d-\d\d-\d{4}    (\d\d):(\d\d):(\d\d)      )"
                                  R"(Session started \(.*with (-?\d+) seconds remaining\))");
  std::vector<StartRecord> out;
  for (const std::string& line : crlf_lines(log)) {
    std::smatch m;
    if (!std::regex_match(line, m, pattern)) continue;
    out.push_back(
        {std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]), std::stoi(m[4])});
  }
  return out;
}

// A field of /proc/PID/status ("SigBlk", "SigIgn"): a mask of signals.
unsigned long long status_mask(pid_t pid, const std::string& name) {
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("\n" + name + ":\t");
  if (at == std::string::npos) return ~0ull;
  return std::stoull(status.substr(at + name.size() + 3), nullptr, 16);
}

class TakeoverTest : public KioskTest {
 protected:
  // SIGTERM and SIGHUP by turns to every copy of the kiosk, every 10 ms for
  // a second, fresh copies included as they appear.
  void storm() {
    const auto end = std::chrono::steady_clock::now() + 1s;
    for (int tick = 0; std::chrono::steady_clock::now() < end; ++tick) {
      kiosk().signal_copies(tick % 2 == 0 ? SIGTERM : SIGHUP);
      sleep_for(10ms);
    }
  }

  // The one copy left once a single copy has run alone for three seconds.
  std::optional<pid_t> sole_copy() {
    std::optional<pid_t> alone;
    auto since = std::chrono::steady_clock::now();
    auto settled = [&] {
      const std::vector<pid_t> copies = kiosk().running_copies();
      const std::optional<pid_t> now =
          copies.size() == 1 ? std::optional<pid_t>(copies[0]) : std::nullopt;
      if (now != alone) {
        alone = now;
        since = std::chrono::steady_clock::now();
      }
      return alone.has_value() && std::chrono::steady_clock::now() - since >= 3s;
    };
    return wait_until(settled, kDeadline) ? alone : std::nullopt;
  }

  // The timer window once it shows a countdown caption.
  std::optional<Window> counting_timer() {
    std::optional<Window> timer;
    wait_until([&] { return (timer = timer_window()) && matches(timer->title, kCaption); },
               kDeadline);
    return timer && matches(timer->title, kCaption) ? timer : std::nullopt;
  }

  size_t copies_started() { return kiosk().count_starts("pembril.exe"); }

  // Every copy that resumes the session starts the session program again: a
  // program without a window here, since key catchers fighting each other
  // for the focus would keep the window manager busy long after the test.
  void windowless_session_program() {
    const std::string script = kiosk().read("tasgrove.exe");
    kiosk().write("tasgrove.exe", script.substr(0, script.rfind("exec ")) + "exec sleep 600\n");
  }
};

TEST_F(TakeoverTest, SignalStormInASessionLeavesOneCopyCountingTheSameSession) {
  constexpr int kMinSeconds = 5;
  kiosk().write("pail.ini", rate_table(kMinSeconds, 10));
  windowless_session_program();
  kiosk().write("timeleft.txt", " 600 \r\n");
  kiosk().start();
  ASSERT_TRUE(counting_timer()) << "the saved session was not resumed";

  storm();

  const std::optional<pid_t> survivor = sole_copy();
  ASSERT_TRUE(survivor) << "no single copy is left: " << kiosk().running_copies().size();
  const std::optional<Window> timer = counting_timer();
  ASSERT_TRUE(timer) << "the last copy shows no countdown";
  EXPECT_EQ(kiosk().running_copies(), std::vector<pid_t>{*survivor});
  const int restarts = static_cast<int>(copies_started()) - 1;
  EXPECT_GE(restarts, 1) << "the storm restarted nothing";

  // Every copy resumed what the one before it saved: no session ended, and
  // what each start record carries falls no faster than the clock, but for
  // min_seconds and a second a restart (and a second for the records' whole
  // seconds).
  const std::string log = kiosk().read("log.txt");
  EXPECT_EQ(log.find("Session Ended"), std::string::npos) << log;
  const std::vector<StartRecord> starts = start_records(log);
  ASSERT_EQ(starts.size(), copies_started()) << log;
  EXPECT_EQ(starts.front().remaining, 600);
  const int elapsed = starts.back().second - starts.front().second;
  const int lost = starts.front().remaining - starts.back().remaining - elapsed;
  EXPECT_LE(lost, kMinSeconds + restarts + 1) << restarts << " restarts\n" << log;
  std::printf("%d restarts, %d s lost\n", restarts, lost);
  // The survivor counts down from what its record says.
  EXPECT_LE(caption_seconds(timer->title), starts.back().remaining);
  EXPECT_GT(caption_seconds(timer->title), starts.back().remaining - 15);

  // Only a fresh copy of the kiosk starts with the end signals held back:
  // the session program holds back or ignores no signal (the fake one runs
  // on as `sleep`, under the same process id). glibc's own signals,
  // beyond 31, are not the program's business.
  const std::vector<Start> all = kiosk().starts();
  const auto program = std::find_if(all.rbegin(), all.rend(),
                                    [](const Start& s) { return s.line == "tasgrove.exe"; });
  ASSERT_NE(program, all.rend());
  ASSERT_TRUE(is_alive(program->pid));
  EXPECT_EQ(status_mask(program->pid, "SigBlk"), 0u);
  EXPECT_EQ(status_mask(program->pid, "SigIgn") & 0x7fffffffu, 0u);
}

TEST_F(TakeoverTest, SignalStormAtTheAttractScreenLeavesOneCopyWaitingForABill) {
  kiosk().write("pail.ini", rate_table(5, 30));
  kiosk().acceptor();  // on the line before the kiosk looks for COM2
  const pid_t first = kiosk().start();
  ASSERT_TRUE(wait_helpers(1));
  ASSERT_TRUE(kiosk().wait_port_open(first, kDeadline));

  storm();

  const std::optional<pid_t> survivor = sole_copy();
  ASSERT_TRUE(survivor) << "no single copy is left: " << kiosk().running_copies().size();
  EXPECT_GE(copies_started(), 2u) << "the storm restarted nothing";
  EXPECT_FALSE(timer_window()) << "a session started without a bill";
  EXPECT_FALSE(file_exists(kiosk().path("timeleft.txt"))) << kiosk().read("timeleft.txt");
  EXPECT_EQ(kiosk().read("log.txt"), "");

  // It is a whole kiosk: a bill starts a session of what the bill bought.
  ASSERT_TRUE(kiosk().wait_port_open(*survivor, kDeadline));
  ASSERT_EQ(kiosk().acceptor().command("dollars 1").rfind("sent 1", 0), 0u);
  const std::optional<Window> timer = counting_timer();
  ASSERT_TRUE(timer) << "the bill started no session";
  EXPECT_LE(caption_seconds(timer->title), 30);
  EXPECT_EQ(kiosk().running_copies(), std::vector<pid_t>{*survivor});
}

// XKillClient needs no signal and no rights beyond the display: any program
// on it can close the kiosk's connection.
TEST_F(TakeoverTest, KilledDisplayConnectionAFreshCopyCarriesOnTheSession) {
  constexpr int kMinSeconds = 5;
  kiosk().write("pail.ini", rate_table(kMinSeconds, 10));
  windowless_session_program();
  kiosk().write("timeleft.txt", " 300 \r\n");
  const pid_t first = kiosk().start();
  const std::optional<Window> before = counting_timer();
  ASSERT_TRUE(before) << "the saved session was not resumed";

  ASSERT_TRUE(kiosk().screen().kill_client(before->id));

  ASSERT_TRUE(kiosk().exit_status(first, kDeadline).has_value()) << "the kiosk kept running";
  const std::optional<pid_t> fresh = sole_copy();
  ASSERT_TRUE(fresh) << "no single fresh copy: " << kiosk().running_copies().size();
  EXPECT_EQ(command_line(*fresh).back(), "doitagain");
  // The server may hand the new connection the old one's window ids: the
  // timer window can come back under the same id.
  ASSERT_TRUE(
      wait_until([&] { return start_records(kiosk().read("log.txt")).size() == 2; }, kDeadline))
      << "the fresh copy did not resume the session";
  const std::optional<Window> after = counting_timer();
  ASSERT_TRUE(after) << "the fresh copy shows no countdown";

  const std::string log = kiosk().read("log.txt");
  const std::vector<StartRecord> starts = start_records(log);
  ASSERT_EQ(starts.size(), 2u) << log;
  EXPECT_EQ(log.find("Session Ended"), std::string::npos) << log;
  const int elapsed = starts[1].second - starts[0].second;
  EXPECT_LE(starts[0].remaining - starts[1].remaining - elapsed, kMinSeconds + 1 + 1) << log;
  EXPECT_LE(caption_seconds(after->title), starts[1].remaining);
  EXPECT_EQ(kiosk().read("kiosk.out").find("The kiosk stopped"), std::string::npos);
}

// The display goes away for good (its server ends): the time left is saved
// for the next start, and the fresh copy finds no display, says so and ends
// without starting another.
TEST_F(TakeoverTest, DisplayGoneForGoodSavesTheTimeAndTheFreshCopyEndsWithItsMessage) {
  XServer server;
  kiosk().environment = {"DISPLAY=" + server.display()};
  // No save of the countdown's own within the test: min_seconds is long.
  kiosk().write("pail.ini", rate_table(100, 10));
  kiosk().write("timeleft.txt", " 300 \r\n");
  const pid_t first = kiosk().start();
  ASSERT_TRUE(wait_until([&] { return kiosk().count_starts("tasgrove.exe") == 1; }, kDeadline));
  const auto session_seen = std::chrono::steady_clock::now();
  sleep_for(3s);

  server.stop();
  const auto stopped = std::chrono::steady_clock::now();

  ASSERT_TRUE(kiosk().exit_status(first, kDeadline).has_value()) << "the kiosk kept running";
  const std::string message =
      "The kiosk cannot start: no X display at \"" + server.display() + "\"";
  ASSERT_TRUE(wait_until(
      [&] { return kiosk().read("kiosk.out").find(message) != std::string::npos; }, kDeadline))
      << "no fresh copy told of the missing display";
  const std::string saved = kiosk().read("timeleft.txt");
  ASSERT_TRUE(matches(saved, R"( \d+ \r\n)")) << saved;
  const int counted = static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(stopped - session_seen).count());
  EXPECT_LT(std::stoi(saved), 300) << "the time left was not saved";
  EXPECT_GE(std::stoi(saved), 300 - counted - 2);

  // No copy tries again.
  sleep_for(2s);
  EXPECT_TRUE(kiosk().running_copies().empty());
  const std::string out = kiosk().read("kiosk.out");
  EXPECT_EQ(out.find(message), out.rfind(message)) << out;
  EXPECT_EQ(copies_started(), 1u);
}

}  // namespace
}  // namespace e2e
