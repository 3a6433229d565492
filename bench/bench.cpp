// Figures of the real kiosk under X, beside a spinning loop measured in the
// same run (what a program that polls without blocking would cost):
//   1. CPU used while waiting for the first bill, on the blinking attract
//      screen (at most 1% of a core is the figure to keep);
//   2. CPU share of a core while a session runs;
//   3. time from a dollar byte written on the line to its record in log.txt,
//      beside its floor in the same run: a process that only reads the byte
//      from a pseudo-terminal, then saves timeleft.txt and appends to log.txt
//      with the kiosk's own file code (the same syncs), nothing else.
//
//   bench BUILD_DIR [SECONDS] [BILLS]
//
// Built by CMake with KIOSK_BENCH and run by bench/run.sh; not part of the
// test suite.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support.h"
#include "platform/qt/files.h"
#include "tests/e2e/harness.h"

using namespace std::chrono_literals;
using bench::count_batches;
using bench::monotonic_ns;
using bench::require;
using e2e::Kiosk;

namespace {

// A loop that never blocks, for `seconds` of wall time.
pid_t start_spinner(int seconds) {
  pid_t pid = fork();
  if (pid == 0) {
    int64_t end = monotonic_ns() + int64_t{seconds} * 1000000000;
    volatile uint64_t turns = 0;
    while (monotonic_ns() < end) turns = turns + 1;
    _exit(0);
  }
  return pid;
}

double spinner_cpu(pid_t pid) {
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Milliseconds from each call of `send` (which returns when it wrote the
// byte) to a new batch record in `log`, which lives in `dir`, sorted; a new
// record is looked for at every change in `dir`.
std::vector<double> latencies(const std::string& dir, const std::string& log, int bills,
                              const std::function<int64_t()>& send) {
  int watch = inotify_init1(IN_CLOEXEC);
  require(watch >= 0, "inotify");
  inotify_add_watch(watch, dir.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO);
  std::vector<double> ms;
  for (int i = 0; i < bills; ++i) {
    size_t before = count_batches(log);
    int64_t sent = send();
    int64_t seen = 0;
    int64_t give_up = monotonic_ns() + 10'000'000'000;
    while (monotonic_ns() < give_up) {
      if (count_batches(log) > before) {
        seen = monotonic_ns();
        break;
      }
      pollfd p{watch, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char events[4096];
        ssize_t n = read(watch, events, sizeof events);
        (void)n;
      }
    }
    require(seen != 0, "no batch record for a bill");
    ms.push_back(static_cast<double>(seen - sent) / 1e6);
    e2e::sleep_for(700ms);
  }
  close(watch);
  std::sort(ms.begin(), ms.end());
  return ms;
}

void print_latencies(const char* what, const std::vector<double>& ms) {
  std::printf("  %-8s median %.2f ms, min %.2f ms, max %.2f ms\n", what, ms[ms.size() / 2],
              ms.front(), ms.back());
}

// The least a dollar byte can cost on this machine: a child reads it from a
// pseudo-terminal in raw mode, then writes timeleft.txt and log.txt in `dir`
// as the kiosk does on a bill, with its own file code.
std::vector<double> floor_latencies(const std::string& dir, int bills) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  require(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0, "no pseudo-terminal");
  int line = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  require(line >= 0, "cannot open the pseudo-terminal");
  termios raw{};
  tcgetattr(line, &raw);
  cfmakeraw(&raw);
  tcsetattr(line, TCSANOW, &raw);
  mkdir(dir.c_str(), 0755);
  const std::string log = dir + "/log.txt";
  pid_t child = fork();
  require(child >= 0, "fork");
  if (child == 0) {
    kiosk::QtFiles files;
    unsigned char bytes[64];
    for (;;) {
      ssize_t n = read(line, bytes, sizeof bytes);
      if (n <= 0) _exit(0);
      files.replace(dir + "/timeleft.txt", " 600 \r\n");
      files.append(log, "12-14-2026    20:00:00      Dollars inserted: 1  F8 \r\n");
    }
  }
  close(line);
  std::vector<double> ms = latencies(dir, log, bills, [&] {
    const unsigned char dollar = 0xF8;
    require(write(master, &dollar, 1) == 1, "cannot write the pseudo-terminal");
    return monotonic_ns();
  });
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(master);
  return ms;
}

// CPU seconds of the kiosk and of a spinning loop over the same `seconds`.
std::pair<double, double> measure(pid_t kiosk, int seconds) {
  pid_t spinner = start_spinner(seconds);
  double before = e2e::cpu_seconds(kiosk);
  e2e::sleep_for(std::chrono::seconds(seconds));
  double used = e2e::cpu_seconds(kiosk) - before;
  return {used, spinner_cpu(spinner)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BUILD_DIR [SECONDS] [BILLS]\n", argv[0]);
    return 2;
  }
  std::string build_dir = argv[1];
  int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  int bills = argc > 3 ? std::atoi(argv[3]) : 15;
  if (!bench::have_display("bench")) return 2;
  try {
    Kiosk kiosk(e2e::Build{build_dir + "/TWtime32.exe", build_dir});
    const pid_t pid = bench::start_kiosk(kiosk);
    e2e::sleep_for(2s);

    std::printf("CPU seconds over %d s of wall time (counted in 10 ms ticks):\n", seconds);
    auto [waiting, spin1] = measure(pid, seconds);
    std::printf(
        "  attract screen blinking:    kiosk %.2f s (%.1f%% of a core, %s 1%%), spinning loop "
        "%.2f s\n",
        waiting, 100.0 * waiting / seconds, waiting <= 0.01 * seconds ? "within" : "ABOVE", spin1);

    require(kiosk.acceptor().command("dollars 1").rfind("sent", 0) == 0, "the bill was not sent");
    require(e2e::wait_until([&] { return !kiosk.screen().viewable("Time Left").empty(); }, 30s),
            "the session did not start");
    e2e::sleep_for(2s);
    auto [session, spin2] = measure(pid, seconds);
    std::printf(
        "  running session:           kiosk %.2f s (%.1f%% of a core), spinning loop %.2f s\n",
        session, 100.0 * session / seconds, spin2);

    // Latency: from the write on the line to the batch record in the file.
    std::vector<double> kiosk_ms = latencies(kiosk.dir(), kiosk.path("log.txt"), bills, [&] {
      require(kiosk.acceptor().command("dollars 1").rfind("sent", 0) == 0, "the bill was not sent");
      return kiosk.acceptor().last_sent_ns();
    });
    std::vector<double> floor_ms = floor_latencies(kiosk.path("floor"), bills);
    std::printf("Dollar byte written -> batch record in log.txt, %d bills:\n", bills);
    print_latencies("kiosk", kiosk_ms);
    print_latencies("floor", floor_ms);
    std::printf("  (floor: read the byte, save timeleft.txt, append to log.txt, nothing else)\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
