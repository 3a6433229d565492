// Long runs of the real kiosk under X with tools/bill_acceptor on the line:
//
//   soak BUILD_DIR sessions N       N short sessions one after another; the
//                                   kiosk's memory, descriptors and zombies
//                                   every 50 sessions
//   soak BUILD_DIR kills N [SEED]   N kill -9 at random moments of sessions,
//                                   a restart after each; paid seconds lost
//                                   and given away
//
// Paid time is reckoned from outside: every dollar that the kiosk logged is
// owed at the rate of the table; a session that runs delivers it at one
// second a second, from its start record to its end record in log.txt (read
// every 20 ms). At a kill the time still owed is compared with what
// timeleft.txt holds, which is what the restarted kiosk resumes: less is
// lost, more is given away. Saving only when the time has fallen by more
// than min_seconds allows up to min_seconds + 1 given away per kill.
//
// Built and run by bench/soak.sh; not part of the test suite.

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support.h"
#include "tests/e2e/harness.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::require;
using e2e::Kiosk;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<pid_t> all_pids() {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  while (proc != nullptr) {
    dirent* entry = readdir(proc);
    if (entry == nullptr) break;
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end == 0 && pid > 0) pids.push_back(static_cast<pid_t>(pid));
  }
  if (proc != nullptr) closedir(proc);
  return pids;
}

// The session programs (key catchers) of this directory: each killed kiosk
// leaves its own behind.
void end_session_programs(const Kiosk& kiosk) {
  for (pid_t pid : all_pids()) {
    std::vector<std::string> args = e2e::command_line(pid);
    if (args.size() == 2 && args[1] == kiosk.path("keys.txt")) kill(pid, SIGKILL);
  }
}

long status_kb(pid_t pid, const std::string& field) {
  std::string text = e2e::read_file("/proc/" + std::to_string(pid) + "/status");
  size_t at = text.find(field + ":");
  return at == std::string::npos ? -1 : std::atol(text.c_str() + at + field.size() + 1);
}

size_t descriptors(pid_t pid) {
  size_t n = 0;
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  while (dir != nullptr && readdir(dir) != nullptr) ++n;
  if (dir != nullptr) closedir(dir);
  return n >= 2 ? n - 2 : n;  // without . and ..
}

// New complete lines of log.txt since the last call.
class LogReader {
 public:
  explicit LogReader(const Kiosk& kiosk) : kiosk_(kiosk) {}
  std::vector<std::string> new_lines() {
    std::string text = kiosk_.read("log.txt");
    std::vector<std::string> lines;
    for (size_t end; (end = text.find("\r\n", offset_)) != std::string::npos; offset_ = end + 2)
      lines.push_back(text.substr(offset_, end - offset_));
    return lines;
  }

 private:
  const Kiosk& kiosk_;
  size_t offset_ = 0;
};

int count_in(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(part) != std::string::npos;
  }));
}

// ------------------------------------------------------------ sessions

int run_sessions(Kiosk& kiosk, int sessions) {
  // A dollar buys one second; a session lasts at least one.
  kiosk.write("pail.ini", "1\r\n\"00:00:00\",1,100,1\r\n");
  kiosk.write("timeleft.txt", " 0 \r\n");
  kiosk.acceptor();
  pid_t pid = kiosk.start();
  require(kiosk.wait_port_open(pid, 30s), "the kiosk did not open COM2");
  LogReader log(kiosk);
  int ended = 0;
  std::printf("%8s %10s %10s %12s %8s %9s\n", "sessions", "VmRSS kB", "VmData kB", "descriptors",
              "zombies", "seconds");
  const auto start = Clock::now();
  for (int session = 1; session <= sessions; ++session) {
    require(kiosk.wait_port_open(pid, 30s), "the port was not opened again");
    require(kiosk.acceptor().command("dollars 1").rfind("sent", 0) == 0, "the bill was lost");
    require(e2e::wait_until(
                [&] {
                  ended += count_in(log.new_lines(), "Session Ended");
                  return ended >= session;
                },
                30s, 20ms),
            "session " + std::to_string(session) + " did not end");
    // The clean-up helper would end the session program; here that is done
    // from outside, so that the figures hold only what the kiosk keeps.
    end_session_programs(kiosk);
    if (session == 1 || session % 50 == 0) {
      e2e::sleep_for(300ms);  // the programs it started have ended
      std::printf("%8d %10ld %10ld %12zu %8zu %9.0f\n", session, status_kb(pid, "VmRSS"),
                  status_kb(pid, "VmData"), descriptors(pid), e2e::zombie_children(pid).size(),
                  seconds_since(start));
      std::fflush(stdout);
    }
  }
  require(e2e::is_alive(pid), "the kiosk ended");
  return 0;
}

// ------------------------------------------------------------ kills

constexpr int kMinSeconds = 3;
constexpr int kPerDollar = 10;

struct Books {
  double owed = 0;  // paid seconds not yet delivered
  bool running = false;
  Clock::time_point segment_start;
  int dollars_logged = 0, dollars_sent = 0;
  double raised = 0;  // given by the least session length, as the rules say
  double lost = 0, given = 0, given_beyond = 0;
  int kills = 0, kills_in_session = 0, kills_losing = 0, kills_giving_beyond = 0;
  double ends_short = 0, ends_long = 0;  // a session that ended before or after its time

  void read(const std::vector<std::string>& lines, Clock::time_point at) {
    for (const std::string& line : lines) {
      size_t dollars = line.find("Dollars inserted:");
      if (dollars != std::string::npos) {
        int n = std::atoi(line.c_str() + dollars + 17);
        dollars_logged += n;
        owed += n * kPerDollar;
      } else if (line.find("Session started") != std::string::npos) {
        running = true;
        segment_start = at;
        if (owed < kMinSeconds) {
          raised += kMinSeconds - owed;
          owed = kMinSeconds;
        }
      } else if (line.find("Session Ended") != std::string::npos && running) {
        running = false;
        owed -= std::chrono::duration<double>(at - segment_start).count();
        // The countdown works in whole seconds: a second either way is its grain.
        if (owed > 1.5) ends_short += owed;
        if (owed < -1.5) ends_long -= owed;
        owed = 0;
      }
    }
  }
};

void follow(LogReader& log, Books& books, std::chrono::milliseconds how_long) {
  const auto end = Clock::now() + how_long;
  do {
    books.read(log.new_lines(), Clock::now());
    e2e::sleep_for(20ms);
  } while (Clock::now() < end);
}

pid_t start_kiosk(Kiosk& kiosk, LogReader& log, Books& books) {
  pid_t pid = kiosk.start();
  require(e2e::wait_until(
              [&] {
                books.read(log.new_lines(), Clock::now());
                return e2e::holds_open(pid, kiosk.acceptor().device());
              },
              30s, 20ms),
          "the kiosk did not open COM2");
  return pid;
}

int run_kills(Kiosk& kiosk, int kills, unsigned seed) {
  kiosk.write("pail.ini", std::to_string(kMinSeconds) + "\r\n\"00:00:00\"," +
                              std::to_string(kPerDollar) + ",100," + std::to_string(kPerDollar) +
                              "\r\n");
  kiosk.write("timeleft.txt", " 0 \r\n");
  kiosk.acceptor();
  LogReader log(kiosk);
  Books books;
  std::mt19937 random(seed);
  auto uniform_ms = [&](int low, int high) {
    return std::chrono::milliseconds(std::uniform_int_distribution<int>(low, high)(random));
  };
  auto insert = [&](int dollars) {
    std::string answer = kiosk.acceptor().command("dollars " + std::to_string(dollars));
    if (answer.rfind("sent", 0) == 0) books.dollars_sent += dollars;
  };

  pid_t pid = start_kiosk(kiosk, log, books);
  std::printf("%5s %-22s %8s %6s %8s\n", "kill", "moment", "owed s", "saved", "diff s");
  for (int round = 1; round <= kills; ++round) {
    std::string moment;
    switch (round % 4) {
      case 3:  // just after the first bill of a session
        require(e2e::wait_until(
                    [&] {
                      books.read(log.new_lines(), Clock::now());
                      return !books.running && books.owed <= 0.0 &&
                             e2e::holds_open(pid, kiosk.acceptor().device());
                    },
                    120s, 20ms),
                "the session did not end");
        insert(1);
        moment = "after a first bill";
        follow(log, books, uniform_ms(0, 1500));
        break;
      case 0:  // just after a bill
        insert(1 + static_cast<int>(random() % 2));
        moment = "after a bill";
        follow(log, books, uniform_ms(0, 1500));
        break;
      case 1:  // anywhere in a session
        if (!books.running) insert(1);
        moment = "in a session";
        follow(log, books, uniform_ms(500, 12000));
        break;
      default:  // anywhere: waiting, a session, its end
        moment = "at random";
        follow(log, books, uniform_ms(0, 3000));
        if (random() % 2 == 0) insert(1);
        follow(log, books, uniform_ms(0, 6000));
        break;
    }
    books.read(log.new_lines(), Clock::now());
    const auto killed = Clock::now();
    for (pid_t copy : kiosk.running_copies()) kill(copy, SIGKILL);
    kiosk.exit_status(pid, 10s);
    books.read(log.new_lines(), killed);  // written before the kill
    ++books.kills;
    if (books.running) {
      ++books.kills_in_session;
      books.owed -= std::chrono::duration<double>(killed - books.segment_start).count();
      books.running = false;
    }
    const int saved = std::atoi(kiosk.read("timeleft.txt").c_str());
    const double owed = std::max(books.owed, 0.0);
    const double diff = saved - owed;
    if (diff < -1.0) {
      books.lost -= diff;
      ++books.kills_losing;
    } else if (diff > 0) {
      books.given += diff;
      if (diff > kMinSeconds + 1 + 1.0) {
        books.given_beyond += diff - (kMinSeconds + 1);
        ++books.kills_giving_beyond;
      }
    }
    std::printf("%5d %-22s %8.1f %6d %+8.1f\n", round, moment.c_str(), owed, saved, diff);
    std::fflush(stdout);
    books.owed = saved;  // what the restarted kiosk goes on with
    if (round % 10 == 0) end_session_programs(kiosk);
    pid = start_kiosk(kiosk, log, books);
  }
  // The last session runs out.
  require(e2e::wait_until(
              [&] {
                books.read(log.new_lines(), Clock::now());
                return !books.running && books.owed <= 0.0;
              },
              120s, 20ms),
          "the last session did not end");
  end_session_programs(kiosk);

  std::printf("\n%d kills (%d in a session), %d dollars sent, %d logged (%d s paid)\n", books.kills,
              books.kills_in_session, books.dollars_sent, books.dollars_logged,
              books.dollars_logged * kPerDollar);
  std::printf("paid seconds lost:        %.0f s in %d kills\n", books.lost, books.kills_losing);
  std::printf(
      "paid seconds given away:  %.0f s (%.0f s beyond the save rule's allowance of %d s "
      "a kill, in %d kills)\n",
      books.given, books.given_beyond, kMinSeconds + 1, books.kills_giving_beyond);
  std::printf("sessions that ended early/late by more than a second: %.0f s short, %.0f s long\n",
              books.ends_short, books.ends_long);
  std::printf("raised to the least session length (the rules): %.0f s\n", books.raised);
  std::printf("dollars sent but never logged (on the line when the kiosk was killed): %d\n",
              books.dollars_sent - books.dollars_logged);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (std::string(argv[2]) != "sessions" && std::string(argv[2]) != "kills")) {
    std::fprintf(stderr, "usage: %s BUILD_DIR sessions N | kills N [SEED]\n", argv[0]);
    return 2;
  }
  if (!bench::have_display("soak")) return 2;
  const std::string build_dir = argv[1];
  const int count = std::atoi(argv[3]);
  try {
    Kiosk kiosk(e2e::Build{build_dir + "/TWtime32.exe", build_dir});
    if (std::string(argv[2]) == "sessions") return run_sessions(kiosk, count);
    const unsigned seed = argc > 4 ? static_cast<unsigned>(std::atol(argv[4])) : 1;
    return run_kills(kiosk, count, seed);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soak: %s\n", e.what());
    return 1;
  }
}
