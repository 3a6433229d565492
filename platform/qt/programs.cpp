#include "platform/qt/programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <vector>

// X11 after Qt: its macros (None, Bool, Status...) clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/errors.h"
#include "platform/qt/files.h"

namespace kiosk {

QtPrograms::~QtPrograms() {
  if (display_) XCloseDisplay(display_);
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
  const std::string path = native_path(program);
  QString resolved;
  if (path.find('/') == std::string::npos) {
    // A bare name, as a dial command gives it, comes from the search path.
    if (!path.empty()) resolved = QStandardPaths::findExecutable(QString::fromStdString(path));
    if (resolved.isEmpty())
      throw PlatformError("cannot start " + path + ": not on the search path");
  } else {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw_os_error("cannot start", path, errno);
    if (!S_ISREG(st.st_mode)) throw_os_error("cannot start", path, EACCES);
    if (::access(path.c_str(), X_OK) != 0) throw_os_error("cannot start", path, errno);
    resolved = QString::fromStdString(path);
  }
  // No shell: each argument reaches the program as it stands.
  QStringList list;
  for (const std::string& a : arguments) list << QString::fromStdString(a);
  QProcess process;
  process.setProgram(resolved);
  process.setArguments(list);
  if (!process.startDetached()) {
    // Say why, as the checks above do ("execv: Exec format error" and the like).
    QString reason = process.errorString();
    if (reason.startsWith(QStringLiteral("execv: "))) reason.remove(0, 7);
    throw PlatformError("cannot start " + path + ": " + reason.toStdString());
  }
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
