#include "platform/qt/programs.h"

#include <spawn.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QString>
#include <QTimer>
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
#include "platform/qt/end_watch.h"
#include "platform/qt/files.h"
#include "platform/qt/keyboard_map.h"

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

// Whether `path` is this program's own file, as for a fresh copy of it: the
// same file, or the same name where the file was replaced while it ran.
bool is_own_program(const std::string& path) {
  struct stat own {
  }, other{};
  if (::stat("/proc/self/exe", &own) == 0 && ::stat(path.c_str(), &other) == 0 &&
      own.st_dev == other.st_dev && own.st_ino == other.st_ino)
    return true;
  std::string exe(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0) return false;
  exe.resize(static_cast<size_t>(n));
  const std::string replaced = " (deleted)";
  if (exe.ends_with(replaced)) exe.resize(exe.size() - replaced.size());
  return exe == path;
}

// Starts `file` with these arguments, byte for byte and without a shell, in
// a session of its own with default signal handling and no signal held back;
// a fresh copy of this program alone keeps SIGTERM and SIGHUP held back, so
// that none ends it before it can take them. glibc reports a failed exec (a
// missing interpreter, a file that is no program) as the result.
pid_t spawn(const std::string& file, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t held, all;
  sigemptyset(&held);
  if (is_own_program(file)) held = end_signals();
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &held);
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

QtPrograms::QtPrograms(Diagnostics& diagnostics, X11& x11) : diagnostics_(diagnostics), x11_(x11) {
  unbind_.setSingleShot(true);
  unbind_.setInterval(2000);
  QObject::connect(&unbind_, &QTimer::timeout, &unbind_, [this] { unbind_spare_keys(); });
}

QtPrograms::~QtPrograms() {
  exits_.reset();
  for (const auto& [pid, pidfd] : children_)
    if (pidfd >= 0) ::close(pidfd);
  if (epoll_ >= 0) ::close(epoll_);
  unbind_spare_keys();
}

// The window style is not applied: X11 has no portable way to impose a
// window's initial state on another program, so it is not kept either.
void QtPrograms::start(const std::string& program, const std::optional<std::string>& argument,
                       WindowStyle style) {
  start(program, argument ? std::vector<std::string>{*argument} : std::vector<std::string>{},
        style);
}

void QtPrograms::start(const std::string& program, const std::vector<std::string>& arguments,
                       WindowStyle /*style*/) {
  reap();
  const std::string path = native_path(program);
  // A helper that cannot start is told to the operator once, until it starts.
  const std::string cause = "program " + path;
  try {
    std::vector<std::string> args{path};
    args.insert(args.end(), arguments.begin(), arguments.end());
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
  // Process descriptors are always closed on exec.
  int pidfd = epoll_ >= 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
  if (pidfd >= 0) {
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

// The character typed must not depend on the keyboard's state: Caps Lock
// would turn "y" into "Y", another layout into another letter. So the key
// that gives it is looked up in the current keyboard map, its layout is
// selected and every locked or latched modifier cleared for the keystroke,
// and the state is restored after it. A character that no key gives is bound
// for a while to a keycode that no key uses.
void QtPrograms::send_keys(const std::string& keys) {
  Display* display = x11_.display();
  if (!display) throw PlatformError("cannot type keys: no X display");
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor))
    throw PlatformError("cannot type keys: the X server has no XTEST extension");
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
    throw PlatformError("cannot type keys: the X server has no keyboard map");
  const QList<uint> ucs4 = QString::fromStdString(keys).toUcs4();
  const std::vector<KeyPlace> strokes = place_keys(
      std::u32string(ucs4.begin(), ucs4.end()), state.group,
      [display] { return KeyboardMap(XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd)); },
      [this, display](unsigned char key, unsigned long sym) {
        // One symbol on a key of one layout: it gives it in every layout.
        KeySym bound = sym;
        XChangeKeyboardMapping(display, key, 1, &bound, 1);
        spare_keys_.push_back(key);
      });

  const KeyCode shift_key = XKeysymToKeycode(display, XK_Shift_L);
  XkbLockModifiers(display, XkbUseCoreKbd, state.locked_mods, 0);
  XkbLatchModifiers(display, XkbUseCoreKbd, state.latched_mods, 0);
  for (const KeyPlace& s : strokes) {
    if (s.group != state.group) XkbLockGroup(display, XkbUseCoreKbd, s.group);
    if (s.shift) XTestFakeKeyEvent(display, shift_key, True, CurrentTime);
    XTestFakeKeyEvent(display, s.key, True, CurrentTime);
    XTestFakeKeyEvent(display, s.key, False, CurrentTime);
    if (s.shift) XTestFakeKeyEvent(display, shift_key, False, CurrentTime);
    if (s.group != state.group) XkbLockGroup(display, XkbUseCoreKbd, state.locked_group);
  }
  XkbLockModifiers(display, XkbUseCoreKbd, state.locked_mods, state.locked_mods);
  XkbLatchModifiers(display, XkbUseCoreKbd, state.latched_mods, state.latched_mods);
  // Once the server has handled the requests, the keys have gone to the
  // window that had the focus: a window shown after this that takes the
  // focus whoever has it does not get them.
  XSync(display, False);
  x11_.hand_on_queued_events();
  // The receiving program reads the bound keycode with the map it fetches
  // after the keystroke: unbind only a while later.
  if (!spare_keys_.empty()) unbind_.start();
}

void QtPrograms::unbind_spare_keys() {
  Display* display = x11_.display();
  if (!display) return;
  for (KeyCode key : spare_keys_) {
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(display, key, 1, &none, 1);
  }
  spare_keys_.clear();
  XFlush(display);
}

}  // namespace kiosk
