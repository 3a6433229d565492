// Stand-in dialler for the demo and the end-to-end tests, installed as
// `rundll` on the search path. Started as the kiosk starts it:
//
//   rundll rnaui.dll,RnaDial NAME
//
// it appends "rundll [ARG]..." to the file named by RUNDLL_LOG (when set),
// and after RUNDLL_CONNECT_MS milliseconds (default 2000; "never" never
// connects) it brings the connection up: a top-level window titled
// "Connected To NAME" that stays while the connection is up. It hangs up, the
// window going with it, on SIGTERM or SIGINT, or when the file named by
// RUNDLL_LINE is removed (the dialler writes its process id into it when it
// connects). Any other argument list is refused without connecting, as a
// dialler would refuse a name split in two.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

volatile sig_atomic_t g_hang_up = 0;
void on_signal(int) { g_hang_up = 1; }

void record(int argc, char** argv) {
  const char* log = std::getenv("RUNDLL_LOG");
  if (log == nullptr || *log == 0) return;
  std::string line = "rundll";
  for (int i = 1; i < argc; ++i) line += std::string(" [") + argv[i] + "]";
  line += "\n";
  int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

bool file_exists(const char* path) { return access(path, F_OK) == 0; }

// Sleeps up to `ms`, returning early on a hang-up.
void wait_ms(long ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!g_hang_up && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

int main(int argc, char** argv) {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  record(argc, argv);
  if (argc != 3 || std::strcmp(argv[1], "rnaui.dll,RnaDial") != 0) {
    std::fprintf(stderr, "usage: %s rnaui.dll,RnaDial NAME\n", argv[0]);
    return 2;
  }
  const std::string title = std::string("Connected To ") + argv[2];
  const char* after = std::getenv("RUNDLL_CONNECT_MS");
  if (after != nullptr && std::strcmp(after, "never") == 0) return 0;
  wait_ms(after != nullptr && *after != 0 ? std::atol(after) : 2000);
  if (g_hang_up) return 0;

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "rundll: cannot open the display\n");
    return 1;
  }
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0,
                                      DisplayHeight(display, screen) - 60, 320, 60, 1,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
  // The title both ways: Latin-1 for old readers, UTF-8 for the others.
  XStoreName(display, window, title.c_str());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  // A status window: it never takes the keyboard focus from the kiosk.
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = False;
  XSetWMHints(display, window, &hints);
  XMapWindow(display, window);
  XFlush(display);

  const char* line = std::getenv("RUNDLL_LINE");
  if (line != nullptr && *line != 0) {
    FILE* f = std::fopen(line, "w");
    if (f != nullptr) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  const int fd = ConnectionNumber(display);
  while (!g_hang_up && (line == nullptr || *line == 0 || file_exists(line))) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    fd_set read_set;
    FD_ZERO(&read_set);
    FD_SET(fd, &read_set);
    timeval timeout{0, 250'000};
    if (select(fd + 1, &read_set, nullptr, nullptr, &timeout) < 0 && errno != EINTR) break;
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
