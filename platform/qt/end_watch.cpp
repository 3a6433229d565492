#include "platform/qt/end_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

// X11 after Qt: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace kiosk {

namespace {

// One watch at a time: signal, message and Xlib handlers are process-wide.
std::function<void(EndWatch::Cause)> end_program_from_outside;
bool ending = false;
std::thread::id main_thread;
int signal_pipe[2] = {-1, -1};
xcb_connection_t* qt_connection = nullptr;
QtMessageHandler previous_message = nullptr;
QLoggingCategory::CategoryFilter previous_filter = nullptr;
XIOErrorHandler previous_io_error = nullptr;

void run_end(EndWatch::Cause cause) {
  if (ending || !end_program_from_outside) return;
  ending = true;
  end_program_from_outside(cause);
}

// Only tells the event loop; the ending runs there.
void on_signal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signal_pipe[1], &byte, 1);
  errno = saved;
}

// Called where Qt or Xlib would end the program next. Other threads leave it
// to the main thread, which meets the broken connection too.
void display_lost() {
  if (std::this_thread::get_id() != main_thread || ending || !end_program_from_outside) return;
  std::fprintf(stderr,
               "kiosk: the connection to the X display broke; the time left is saved and a "
               "fresh copy takes over\n");
  std::fflush(stderr);
  run_end(EndWatch::Cause::display_lost);
  std::fflush(nullptr);
  _exit(EXIT_FAILURE);
}

// Qt's X11 plugin tells of a broken connection with a warning, then ends the
// program with exit(): the warning is the moment to act. The connection's
// own error state tells, not the warning's text.
void on_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (previous_message) {
    previous_message(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  }
  if (qt_connection && xcb_connection_has_error(qt_connection)) display_lost();
}

// That warning must reach the handler even where logging rules turn Qt's
// warnings off.
void keep_default_warnings(QLoggingCategory* category) {
  if (previous_filter) previous_filter(category);
  if (std::strcmp(category->categoryName(), "default") == 0)
    category->setEnabled(QtWarningMsg, true);
}

// Xlib's connections, Qt's and the kiosk's own, end the program when this
// returns.
int on_io_error(Display* display) {
  display_lost();
  return previous_io_error ? previous_io_error(display) : 0;
}

}  // namespace

sigset_t end_signals() {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGHUP);
  return held;
}

void block_end_signals() {
  const sigset_t held = end_signals();
  sigprocmask(SIG_BLOCK, &held, nullptr);
}

EndWatch::EndWatch(std::function<void(Cause)> end) {
  end_program_from_outside = std::move(end);
  ending = false;
  main_thread = std::this_thread::get_id();

  previous_message = qInstallMessageHandler(on_message);
  previous_filter = QLoggingCategory::installFilter(keep_default_warnings);
  previous_io_error = XSetIOErrorHandler(on_io_error);
  if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
    qt_connection = x11->connection();

  // Without the pipe the end signals stay held back: they cannot end the kiosk.
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "kiosk: SIGTERM and SIGHUP are ignored: no pipe for them (%s)\n",
                 std::strerror(errno));
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [] {
    char bytes[16];
    while (read(signal_pipe[0], bytes, sizeof bytes) > 0) {
    }
    run_end(Cause::signal);
  });
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // Signals that came meanwhile are delivered now and wait in the pipe.
  const sigset_t held = end_signals();
  pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

EndWatch::~EndWatch() {
  block_end_signals();
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  notifier_.reset();
  for (int& fd : signal_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  XSetIOErrorHandler(previous_io_error);
  QLoggingCategory::installFilter(previous_filter);
  qInstallMessageHandler(previous_message);
  qt_connection = nullptr;
  end_program_from_outside = nullptr;
}

}  // namespace kiosk
