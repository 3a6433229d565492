// Figures of the real kiosk under X, beside a spinning loop measured in the
// same run (what a program that polls without blocking would cost):
//   1. CPU used while waiting for the first bill, on the blinking attract
//      screen (at most 1% of a core is the figure to keep);
//   2. CPU share of a core while a session runs;
//   3. time from a dollar byte written on the line to its record in log.txt.
//
//   bench BUILD_DIR [SECONDS] [BILLS]
//
// Built and run by bench/run.sh; not part of the test suite.

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support.h"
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
    int watch = inotify_init1(IN_CLOEXEC);
    require(watch >= 0, "inotify");
    inotify_add_watch(watch, kiosk.dir().c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO);
    std::vector<double> ms;
    for (int i = 0; i < bills; ++i) {
      size_t before = count_batches(kiosk);
      require(kiosk.acceptor().command("dollars 1").rfind("sent", 0) == 0, "the bill was not sent");
      int64_t sent = kiosk.acceptor().last_sent_ns();
      int64_t seen = 0;
      int64_t give_up = monotonic_ns() + 10'000'000'000;
      while (seen == 0 && monotonic_ns() < give_up) {
        if (count_batches(kiosk) > before) {
          seen = monotonic_ns();
          break;
        }
        pollfd p{watch, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {  // wakes at the next change in the directory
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
    std::printf("Dollar byte written -> batch record in log.txt, %d bills:\n", bills);
    std::printf("  median %.2f ms, min %.2f ms, max %.2f ms\n", ms[ms.size() / 2], ms.front(),
                ms.back());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
