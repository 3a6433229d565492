// What typing into the password window costs the rest of the kiosk: the
// real kiosk under X, with ten passwords.txt lines at mkpasswd's default cost
// (yescrypt, cost 5), the window opened from the attract screen's icon and a
// key typed 20 times a second. Meanwhile a byte that buys nothing goes on the
// serial line every 100 ms; the time until its record in log.txt is how long
// the event loop was held up when it came. At the end, a dollar's byte.
//
//   password_stall BUILD_DIR [SECONDS]
//
// Built and run by bench/password_stall.sh; not part of the test suite.

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support.h"
#include "tests/e2e/harness.h"

using namespace std::chrono_literals;
using bench::count_batches;
using bench::monotonic_ns;
using bench::require;
using e2e::Kiosk;

namespace {

// The attract screen's icon picture, 32 x 32 pixels, bottom right.
constexpr int kIconX = 768 + 16, kIconY = 544 + 16;

// A passwords.txt line as an operator makes it with mkpasswd's defaults.
std::string mkpasswd_line(int n) {
  const std::string command =
      "printf 'password number " + std::to_string(n) + "' | mkpasswd -m yescrypt -R 5 -s";
  FILE* p = popen(command.c_str(), "r");
  require(p != nullptr, "mkpasswd (package whois) is needed");
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  require(got && line[0] == '$', "mkpasswd made no hash");
  return line;
}

// Sends `command` to the acceptor and returns the ms until log.txt holds one
// more batch record.
double byte_to_log_ms(Kiosk& kiosk, const std::string& command) {
  const size_t before = count_batches(kiosk);
  require(kiosk.acceptor().command(command).rfind("sent", 0) == 0, "the byte was not sent");
  const int64_t sent = kiosk.acceptor().last_sent_ns();
  const int64_t give_up = sent + 60'000'000'000;
  while (count_batches(kiosk) == before) {
    require(monotonic_ns() < give_up, "no record in log.txt for a byte");
    e2e::sleep_for(1ms);
  }
  return static_cast<double>(monotonic_ns() - sent) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BUILD_DIR [SECONDS]\n", argv[0]);
    return 2;
  }
  const std::string build_dir = argv[1];
  const int seconds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 25) : 10;
  if (!bench::have_display("password_stall")) return 2;
  try {
    Kiosk kiosk(e2e::Build{build_dir + "/TWtime32.exe", build_dir});
    std::string lines;
    for (int i = 1; i <= 10; ++i) lines += mkpasswd_line(i);
    kiosk.write("passwords.txt", lines);
    bench::start_kiosk(kiosk);
    e2e::Screen& screen = kiosk.screen();
    require(e2e::wait_until([&] { return screen.pixel(kIconX, kIconY) == 0xFFFFFF; }, 30s, 200ms),
            "no icon on the attract screen");
    require(screen.click(kIconX, kIconY), "the click failed");
    require(e2e::wait_until(
                [&] {
                  auto w = e2e::first_viewable(screen.windows(), "password");
                  return w && w->title == "password" && w->focused;
                },
                30s),
            "no focused password window after the click");

    std::atomic<bool> typing{true};
    std::atomic<int> typed{0};
    std::thread typist([&] {
      int64_t next = monotonic_ns();
      while (typing) {
        screen.key(std::string(1, static_cast<char>('a' + typed % 26)));
        ++typed;
        next += 50'000'000;  // 20 keys a second
        while (monotonic_ns() < next) e2e::sleep_for(1ms);
      }
    });
    std::vector<double> waits;
    const int64_t end = monotonic_ns() + int64_t{seconds} * 1'000'000'000;
    while (monotonic_ns() < end) {
      waits.push_back(byte_to_log_ms(kiosk, "bytes 00"));
      e2e::sleep_for(100ms);
    }
    const int typed_in_time = typed;
    const double elapsed = static_cast<double>(monotonic_ns() - end) / 1e9 + seconds;
    const double bill = byte_to_log_ms(kiosk, "dollars 1");
    typing = false;
    typist.join();

    std::sort(waits.begin(), waits.end());
    std::printf("%d keys in %.1f s into the password window, 10 lines at yescrypt cost 5:\n",
                typed_in_time, elapsed);
    std::printf("  byte -> log.txt, %zu bytes every 100 ms: median %.1f ms, longest %.1f ms\n",
                waits.size(), waits[waits.size() / 2], waits.back());
    std::printf("  then a dollar byte -> log.txt, keys still coming: %.1f ms\n", bill);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "password_stall: %s\n", e.what());
    return 1;
  }
  return 0;
}
