#include "platform/qt/programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

// X11 after Qt: its macros (None, Bool, Status...) clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/errors.h"
#include "platform/qt/files.h"

extern char** environ;

namespace kiosk {

namespace {

// A bare name, as a dial command gives it, is looked for on the search path
// (empty entries, the current directory, are not searched).
std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) {
      std::string candidate = dirs.substr(start, end - start) + "/" + name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  throw PlatformError("cannot start " + name + ": not on the search path");
}

std::string executable(const std::string& path) {
  if (path.find('/') == std::string::npos) {
    if (path.empty()) throw PlatformError("cannot start " + path + ": not on the search path");
    return find_on_path(path);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw_os_error("cannot start", path, errno);
  if (!S_ISREG(st.st_mode)) throw_os_error("cannot start", path, EACCES);
  if (::access(path.c_str(), X_OK) != 0) throw_os_error("cannot start", path, errno);
  return path;
}

// Starts `file` with these arguments, byte for byte and without a shell, in
// a session of its own with default signal handling. glibc reports a failed
// exec (a missing interpreter, a file that is no program) as the result.
pid_t spawn(const std::string& file, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, file.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw_os_error("cannot start", args[0], rc);
  return pid;
}

}  // namespace

QtPrograms::QtPrograms(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

QtPrograms::~QtPrograms() {
  exits_.reset();
  for (const auto& [pid, pidfd] : children_)
    if (pidfd >= 0) ::close(pidfd);
  if (epoll_ >= 0) ::close(epoll_);
  if (display_) XCloseDisplay(display_);
}

// The window style is not applied: X11 has no portable way to impose a
// window's initial state on another program, so it is not kept either.
void QtPrograms::start(const std::string& program, const std::optional<std::string>& argument,
                       WindowStyle /*style*/) {
  reap();
  const std::string path = native_path(program);
  // A helper that cannot start is told to the operator once, until it starts.
  const std::string cause = "program " + path;
  try {
    std::vector<std::string> args{path};
    if (argument) args.push_back(*argument);
    watch(spawn(executable(path), std::move(args)));
  } catch (const PlatformError& e) {
    diagnostics_.problem(cause, e.what());
    throw;
  }
  diagnostics_.cleared(cause);
}

// Started programs are reaped as they end, so that none is left a zombie
// over months of sessions. Each is watched through a process descriptor
// whose end the event loop sees; without one (an old kernel) the ended ones
// are reaped at the next start.
void QtPrograms::watch(pid_t pid) {
  if (epoll_ < 0) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ >= 0) {
      exits_ = std::make_unique<QSocketNotifier>(epoll_, QSocketNotifier::Read);
      QObject::connect(exits_.get(), &QSocketNotifier::activated, exits_.get(), [this] { reap(); });
    }
  }
  int pidfd = epoll_ >= 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
  if (pidfd >= 0) {
    ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = pidfd;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, pidfd, &event);
  }
  children_[pid] = pidfd;
}

void QtPrograms::reap() {
  std::erase_if(children_, [](const auto& child) {
    const auto [pid, pidfd] = child;
    if (::waitpid(pid, nullptr, WNOHANG) == 0) return false;
    if (pidfd >= 0) ::close(pidfd);  // leaves the epoll set with its last descriptor
    return true;
  });
}

void QtPrograms::send_keys(const std::string& keys) {
  if (!display_) display_ = XOpenDisplay(nullptr);
  if (!display_) throw PlatformError("cannot type keys: no X display");
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor))
    throw PlatformError("cannot type keys: the X server has no XTEST extension");

  struct Stroke {
    KeyCode key;
    bool shift;
  };
  std::vector<Stroke> strokes;
  for (char32_t c : QString::fromStdString(keys).toUcs4()) {
    KeySym sym = c == U'\n' || c == U'\r' ? XK_Return
                 : c == U'\t'             ? XK_Tab
                 : c < 0x100              ? static_cast<KeySym>(c)
                                          : static_cast<KeySym>(0x01000000 | c);
    KeyCode key = XKeysymToKeycode(display_, sym);
    if (key == 0)
      throw PlatformError("cannot type keys: no key gives the character " +
                          QString::fromUcs4(&c, 1).toStdString());
    bool shift = XkbKeycodeToKeysym(display_, key, 0, 0) != sym &&
                 XkbKeycodeToKeysym(display_, key, 0, 1) == sym;
    strokes.push_back({key, shift});
  }
  const KeyCode shift_key = XKeysymToKeycode(display_, XK_Shift_L);
  for (const Stroke& s : strokes) {
    if (s.shift) XTestFakeKeyEvent(display_, shift_key, True, CurrentTime);
    XTestFakeKeyEvent(display_, s.key, True, CurrentTime);
    XTestFakeKeyEvent(display_, s.key, False, CurrentTime);
    if (s.shift) XTestFakeKeyEvent(display_, shift_key, False, CurrentTime);
  }
  XFlush(display_);
}

}  // namespace kiosk
