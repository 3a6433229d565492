#include "platform/qt/x11.h"

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>
#include <atomic>
#include <iterator>
#include <type_traits>

// X11 after Qt: its macros clash with Qt's names.
#include <X11/Xlib.h>

namespace kiosk {

static_assert(std::is_same_v<X11::Id, ::Window> && std::is_same_v<X11::Id, Atom>);

namespace {

Display* qt_x11_display() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

}  // namespace

X11::X11() : qt_display_(qt_x11_display()) {
  display_ = XOpenDisplay(qt_display_ ? DisplayString(qt_display_) : nullptr);
  Display* any = display_ ? display_ : qt_display_;
  if (!any) return;
  // Atoms are the server's: those interned here serve Qt's connection too.
  const char* names[] = {"_NET_WM_NAME",
                         "UTF8_STRING",
                         "WM_STATE",
                         "_MOTIF_WM_HINTS",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_SKIP_TASKBAR",
                         "_NET_WM_STATE_SKIP_PAGER",
                         "_KIOSK_FOCUS_TIME"};
  Id* fields[] = {&atoms_.net_wm_name,    &atoms_.utf8_string,  &atoms_.wm_state,
                  &atoms_.motif_wm_hints, &atoms_.net_wm_state, &atoms_.skip_taskbar,
                  &atoms_.skip_pager,     &atoms_.focus_time};
  static_assert(std::size(names) == std::size(fields));
  Atom atoms[std::size(names)] = {};
  XInternAtoms(any, const_cast<char**>(names), static_cast<int>(std::size(names)), False, atoms);
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = atoms[i];
}

X11::~X11() {
  if (display_) XCloseDisplay(display_);
}

bool X11::display_exists() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

bool X11::is_client(Display* display, Id window) const {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  const int rc = XGetWindowProperty(display, window, atoms_.wm_state, 0, 0, False, AnyPropertyType,
                                    &type, &format, &count, &left, &data);
  if (data) XFree(data);
  return rc == Success && type != None;
}

X11::Id X11::client_of(Display* display, Id window) const {
  const ::Window root = DefaultRootWindow(display);
  XErrorTrap trap(display);
  ::Window client = 0;
  for (::Window w = window; w != 0 && w != root;) {
    if (is_client(display, w)) {
      client = w;
      break;
    }
    ::Window up = 0, top = 0;
    ::Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, w, &top, &up, &children, &n)) break;
    if (children) XFree(children);
    w = up;
  }
  return trap.failed() ? 0 : client;
}

bool X11::any_top_level(const std::function<bool(Id)>& matches) const {
  if (!display_) return false;
  bool found = false;
  {
    const XErrorTrap trap(display_);
    found = any_below(DefaultRootWindow(display_), matches, 0);
  }
  hand_on_queued_events();
  return found;
}

void X11::hand_on_queued_events() const {
  if (display_ && queued_events_ && XEventsQueued(display_, QueuedAlready) > 0) queued_events_();
}

// Frames hold clients a few levels down at most.
bool X11::any_below(Id parent, const std::function<bool(Id)>& matches, int depth) const {
  ::Window root = 0, up = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return false;
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) {
    const ::Window w = children[i];
    found =
        matches(w) || (depth < 4 && !is_client(display_, w) && any_below(w, matches, depth + 1));
  }
  if (children) XFree(children);
  return found;
}

// ---- The error trap.

namespace {

// The innermost trap of this thread: Xlib calls the error handler on the
// thread whose request met the error.
thread_local XErrorTrap* innermost = nullptr;

// The handler that was there before ours: it gets every error that no trap
// catches. Ours stays installed once set, so that no trap's end can take it
// from a trap still running on another thread.
std::atomic<XErrorHandler> outside_traps{nullptr};

}  // namespace

struct XErrorTrapAccess {
  static int on_error(Display* display, XErrorEvent* error) {
    for (XErrorTrap* trap = innermost; trap; trap = trap->outer_) {
      if (trap->display_ == display) {
        trap->failed_ = true;
        return 0;
      }
    }
    const XErrorHandler other = outside_traps.load();
    return other ? other(display, error) : 0;
  }
};

XErrorTrap::XErrorTrap(Display* display) : display_(display), outer_(innermost) {
  XSync(display_, False);
  // Set again each time: a handler installed since (as Qt's X11 plugin
  // does when it starts) is kept for the errors outside traps.
  const XErrorHandler before = XSetErrorHandler(XErrorTrapAccess::on_error);
  if (before != XErrorTrapAccess::on_error) outside_traps.store(before);
  innermost = this;
}

XErrorTrap::~XErrorTrap() {
  XSync(display_, False);
  innermost = outer_;
}

bool XErrorTrap::failed() {
  XSync(display_, False);
  return failed_;
}

}  // namespace kiosk
