// The kiosk's session timer: the real platform, every window, and the load of
// `pail`, whose load handler is the program's main loop and never returns.

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "app/windows.h"
#include "platform/qt/real_platform.h"

// POSIX and X11 after Qt: X11's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signal_pipe[2] = {-1, -1};

// Only tells the event loop; the work happens in a handler of its own.
void on_signal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signal_pipe[1], &byte, 1);
  errno = saved;
}

// SIGTERM and SIGHUP end the program as the end of the window system does:
// `pail` is unloaded (its unload handler starts a fresh copy), then the
// program ends.
std::unique_ptr<QSocketNotifier> watch_end_signals(kiosk::RealPlatform& real, kiosk::Forms& forms) {
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  auto notifier = std::make_unique<QSocketNotifier>(signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [&real, &forms] {
    char bytes[16];
    while (read(signal_pipe[0], bytes, sizeof bytes) > 0) {
    }
    real.host().run_handler([&forms] { forms["pail"].unload(); });
    real.host().end_program();
  });
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  return notifier;
}

// Without an X display Qt aborts with a misleading message; the operator
// gets a plain one and a failure status instead.
bool have_x_display() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0) return true;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!have_x_display()) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "The kiosk cannot start: no X display%s%s%s. It runs in a graphical session "
                 "(the kiosk desktop, see the README).\n",
                 name && *name ? " at \"" : " (DISPLAY is not set)", name && *name ? name : "",
                 name && *name ? "\"" : "");
    return EXIT_FAILURE;
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  kiosk::RealPlatform real;
  kiosk::Forms forms(real.platform());
  real.attach(forms);
  kiosk::add_windows(forms);
  const auto end_signals = watch_end_signals(real, forms);

  try {
    forms.dispatch([&forms] { forms["pail"].load(); });
  } catch (const std::exception& e) {
    kiosk::report_stop(real.host(), e.what());
    real.host().end_program();
  }
  return 0;
}
