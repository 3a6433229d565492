// The kiosk against another program's full-screen unmanaged window, during a
// session, for SECONDS each (30 by default):
//   once    mapped once and left alone;
//   react   raised again whenever anything covers a part of it;
//   loop    raised in a tight loop.
// For each: the kiosk's CPU (at most 1% of a core is the figure to keep) and
// how many samples of the screen show the timer's blue over the window.
//
//   raise_war BUILD_DIR [SECONDS]
//
// Built and run by bench/raise_war.sh; not part of the test suite.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench/support.h"
#include "tests/e2e/harness.h"

using namespace std::chrono_literals;
using bench::require;
using e2e::Kiosk;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BUILD_DIR [SECONDS]\n", argv[0]);
    return 2;
  }
  const std::string build_dir = argv[1];
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  if (!bench::have_display("raise_war")) return 2;
  try {
    Kiosk kiosk(e2e::Build{build_dir + "/TWtime32.exe", build_dir});
    const pid_t pid = bench::start_kiosk(kiosk);
    require(kiosk.acceptor().command("dollars 1").rfind("sent", 0) == 0, "the bill was not sent");
    std::optional<e2e::Window> timer;
    require(e2e::wait_until(
                [&] {
                  timer = e2e::first_viewable(kiosk.screen().windows(), "Time Left");
                  return timer.has_value();
                },
                30s),
            "the session did not start");
    e2e::sleep_for(2s);
    const int x = timer->x + timer->width - 5, y = timer->y + timer->height - 5;

    std::printf("Full-screen unmanaged window during a session, %d s each:\n", seconds);
    for (const char* mode : {"once", "react", "loop"}) {
      std::vector<std::string> args{build_dir + "/unmanaged_window"};
      if (mode != std::string("once")) args.push_back(std::string("--") + mode);
      for (const char* n : {"0", "0", "0", "0"}) args.emplace_back(n);
      e2e::Running cover(args);
      require(e2e::wait_until([&] { return !kiosk.screen().viewable("unmanaged").empty(); }, 10s),
              "the unmanaged window did not appear");
      const double before = e2e::cpu_seconds(pid);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      int samples = 0, visible = 0;
      while (std::chrono::steady_clock::now() < end) {
        ++samples;
        if (kiosk.screen().pixel(x, y) == 0x0000FFu) ++visible;
        e2e::sleep_for(150ms);
      }
      const double used = e2e::cpu_seconds(pid) - before;
      require(e2e::is_alive(pid), "the kiosk ended");
      std::printf(
          "  %-6s kiosk %.2f s CPU (%.2f%% of a core, %s 1%%), timer visible in %d of %d "
          "samples\n",
          mode, used, 100.0 * used / seconds, used <= 0.01 * seconds ? "within" : "ABOVE", visible,
          samples);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "raise_war: %s\n", e.what());
    return 1;
  }
  return 0;
}
