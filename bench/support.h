#pragma once
// What the benchmark programs share: the clock, their one failure, the
// kiosk's batch records and a kiosk whose first dollar outlasts the run.

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "tests/e2e/harness.h"

namespace bench {

inline int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

inline void require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// The benchmarks need an X display: says so when there is none.
inline bool have_display(const char* name) {
  if (e2e::have_display()) return true;
  std::fprintf(stderr, "%s: DISPLAY is not set (run it under scripts/with-x.sh)\n", name);
  return false;
}

// The "Dollars inserted" records in a log file, or in the kiosk's log.txt.
inline size_t count_batches(const std::string& log) {
  size_t n = 0;
  for (const std::string& line : e2e::crlf_lines(e2e::read_file(log)))
    if (line.find("Dollars inserted:") != std::string::npos) ++n;
  return n;
}
inline size_t count_batches(const e2e::Kiosk& kiosk) {
  return count_batches(kiosk.path("log.txt"));
}

// Starts the kiosk with a rate table under which a dollar buys ten minutes,
// so one session outlasts the whole run, and waits until it has started its
// helpers and opened COM2. Its pid.
inline pid_t start_kiosk(e2e::Kiosk& kiosk) {
  using namespace std::chrono_literals;
  kiosk.write("pail.ini", "180\r\n\"00:00:00\",600,100,600\r\n");
  kiosk.write("timeleft.txt", " 0 \r\n");
  kiosk.acceptor();  // on the line before the kiosk looks for COM2
  const pid_t pid = kiosk.start();
  require(e2e::wait_until([&] { return kiosk.count_starts("pembril.exe") > 0; }, 30s),
          "the kiosk did not start its helpers");
  require(kiosk.wait_port_open(pid, 30s), "the kiosk did not open COM2");
  return pid;
}

}  // namespace bench
