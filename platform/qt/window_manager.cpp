// Why the timer stands above the browser, and why no customer can close it.
//
// EWMH window managers stack a focused full-screen window above every "always
// on top" window: a browser in kiosk or F11 mode, which holds the focus so
// that the keystroke at a session's end reaches it, would hide the timer for
// the whole session. And no window manager lets a program take the close box
// (or, in openbox, the minimize box) off a managed window: openbox ignores
// those bits of _MOTIF_WM_HINTS and keeps the close action on every window.
//
// So a window designed with a title bar but without a control box (`pail`,
// `warn`, `no_bills`) is an override-redirect window: the host draws its
// title bar and border itself, the window manager never manages it (no
// buttons, no window menu, no Alt+F4, no allowed actions, no frame), and the
// host raises it again whenever the window manager stacks one of its windows
// over it: the full-screen session program keeps the focus and stays below.
// Any window manager, or none, behaves the same; the kiosk's own openbox
// configuration (desktop/openbox-rc.xml) only removes the key bindings and
// menus that act on the managed windows.
//
// The raising watches the root window's children on a connection of its
// own. Another program's override-redirect window (a screen saver, a video
// player's full screen) is no window manager's, so none stacks it: the host
// raises its windows above one that overlaps them and covers at least a
// quarter of the screen; smaller ones (menus, tooltips, pop-ups) stay above.
// Raises come at most every 100 ms, so a program that raises its window
// again and again cannot make the kiosk spin; against one that raises itself
// the moment anything covers it, no X client stays on top, and the timer is
// then seen only between its raises.

#include "platform/qt/window_manager.h"

#include <QtGui/qguiapplication_platform.h>

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <vector>

// X11 after every Qt header: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kiosk {

namespace {

Display* qt_display() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

// A connection of our own, whose events nobody else reads.
Display* own_display() {
  static Display* own = qt_display() ? XOpenDisplay(DisplayString(qt_display())) : nullptr;
  return own;
}

bool x_error = false;
int note_x_error(Display*, XErrorEvent*) {
  x_error = true;
  return 0;
}

::Window x_id(QWidget& window) { return static_cast<::Window>(window.winId()); }

// ---- Keeping windows above.

// At most one raise in this time, so that a program that raises its window
// again whenever ours comes over it cannot make the kiosk spin.
constexpr auto kRaiseGap = std::chrono::milliseconds(100);

std::vector<QPointer<QWidget>>& kept() {
  static std::vector<QPointer<QWidget>> windows;
  return windows;
}

bool is_kept(::Window id) {
  return std::any_of(kept().begin(), kept().end(),
                     [id](const QPointer<QWidget>& w) { return w && x_id(*w) == id; });
}

struct Box {
  int x, y, width, height;
  bool overlaps(const Box& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};

// Whether an unmanaged window of another program stands above a kept window
// that it overlaps and covers at least a quarter of the screen. Smaller ones
// (menus, tooltips, pop-ups) are left above.
bool covered_by_unmanaged(Display* own) {
  const ::Window root = DefaultRootWindow(own);
  const long screen_area =
      long{DisplayWidth(own, DefaultScreen(own))} * DisplayHeight(own, DefaultScreen(own));
  ::Window top = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  XSync(own, False);
  x_error = false;
  auto* previous = XSetErrorHandler(note_x_error);
  bool covered = false;
  std::vector<Box> ours;  // kept windows met so far, from the bottom up
  if (XQueryTree(own, root, &top, &parent, &children, &n)) {
    // Only what lies above the lowest kept window can cover one.
    unsigned int i = 0;
    while (i < n && !is_kept(children[i])) ++i;
    for (; i < n && !covered; ++i) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(own, children[i], &a) || a.map_state != IsViewable) continue;
      const Box box{a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
      if (is_kept(children[i])) {
        ours.push_back(box);
      } else if (a.override_redirect && long{box.width} * box.height * 4 >= screen_area) {
        covered = std::any_of(ours.begin(), ours.end(),
                              [&](const Box& mine) { return mine.overlaps(box); });
      }
    }
  }
  if (children) XFree(children);
  XSync(own, False);
  XSetErrorHandler(previous);
  return covered;
}

void raise_kept(Display* own) {
  auto& windows = kept();
  windows.erase(std::remove(windows.begin(), windows.end(), nullptr), windows.end());
  for (const QPointer<QWidget>& w : windows) {
    if (w->isVisible()) XRaiseWindow(own, x_id(*w));
  }
  XFlush(own);
}

// Raises the kept windows now, or once the gap since the last raise has
// passed; `unless_clear` first looks whether an unmanaged window covers them.
void raise_soon(bool unless_clear) {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last{};
  static bool pending = false, pending_check = true;
  static QPointer<QTimer> timer;
  Display* own = own_display();
  if (!own) return;
  auto raise = [own] {
    const bool check = pending_check;
    pending = false;
    pending_check = true;
    if (check && !covered_by_unmanaged(own)) return;
    last = Clock::now();
    raise_kept(own);
  };
  pending_check = pending_check && unless_clear;
  if (pending) return;
  pending = true;
  const auto wait = last + kRaiseGap - Clock::now();
  if (wait <= Clock::duration::zero()) return raise();
  if (!timer) {
    timer = new QTimer(qApp);
    timer->setSingleShot(true);
    QObject::connect(timer.data(), &QTimer::timeout, raise);
  }
  timer->start(std::chrono::ceil<std::chrono::milliseconds>(wait));
}

// Handles what the root window's children did since the last look: a window
// of the window manager restacks ours; an unmanaged one may cover them.
void handle_events() {
  Display* own = own_display();
  if (!own) return;
  bool managed = false, unmanaged = false;
  while (XPending(own) > 0) {
    XEvent event{};
    XNextEvent(own, &event);
    if (event.type == ConfigureNotify && !is_kept(event.xconfigure.window))
      (event.xconfigure.override_redirect ? unmanaged : managed) = true;
    if (event.type == MapNotify && !is_kept(event.xmap.window))
      (event.xmap.override_redirect ? unmanaged : managed) = true;
  }
  if (managed || unmanaged) raise_soon(!managed);
}

void watch_root() {
  static QPointer<QSocketNotifier> notifier;
  Display* own = own_display();
  if (notifier || !own) return;
  XSelectInput(own, DefaultRootWindow(own), SubstructureNotifyMask);
  XFlush(own);
  notifier = new QSocketNotifier(ConnectionNumber(own), QSocketNotifier::Read, qApp);
  QObject::connect(notifier.data(), &QSocketNotifier::activated, [] { handle_events(); });
}

}  // namespace

bool drawn_by_host(const FormDesign& d) { return d.border != BorderStyle::none && !d.close_box; }

void keep_above(QWidget& window) {
  if (!own_display()) return;
  watch_root();
  if (std::find(kept().begin(), kept().end(), &window) == kept().end())
    kept().emplace_back(&window);
  raise_kept(own_display());
}

void stop_keeping_above(QWidget& window) {
  auto& windows = kept();
  windows.erase(std::remove(windows.begin(), windows.end(), &window), windows.end());
}

// ---- Decorations and functions.

void set_motif_hints(QWidget& window, const FormDesign& d) {
  Display* display = qt_display();
  if (!display) return;
  enum : unsigned long {
    kFunctions = 1,
    kDecorations = 2,
    kFuncResize = 2,
    kFuncMove = 4,
    kFuncMinimize = 8,
    kFuncMaximize = 16,
    kFuncClose = 32,
    kDecorBorder = 2,
    kDecorResize = 4,
    kDecorTitle = 8,
    kDecorMenu = 16,
    kDecorMinimize = 32,
    kDecorMaximize = 64,
  };
  unsigned long functions = 0, decorations = 0;
  if (d.border != BorderStyle::none) {
    decorations |= kDecorBorder | kDecorTitle;
    functions |= kFuncMove;
  }
  if (d.border == BorderStyle::sizable) {
    decorations |= kDecorResize;
    functions |= kFuncResize;
  }
  if (d.close_box) {
    decorations |= kDecorMenu;
    functions |= kFuncClose;
    // Buttons exist only with a control box.
    if (d.min_button) {
      decorations |= kDecorMinimize;
      functions |= kFuncMinimize;
    }
    if (d.max_button) {
      decorations |= kDecorMaximize;
      functions |= kFuncMaximize;
    }
  }
  long hints[5] = {static_cast<long>(kFunctions | kDecorations), static_cast<long>(functions),
                   static_cast<long>(decorations), 0, 0};
  const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, x_id(window), atom, atom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  XFlush(display);
}

// ---- Taskbar.

// Before the window is mapped the state goes into its property, which Qt
// merges its own states into; the window manager drops that property when a
// window is withdrawn, possibly only after a quick hide and show has mapped it
// again, so once mapped the window also asks the window manager to add the
// states.
void skip_taskbar(QWidget& window, bool mapped) {
  Display* display = qt_display();
  if (!display) return;  // no X11: nothing to mark
  const ::Window id = x_id(window);
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom skips[] = {XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                  XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
  if (!mapped) {
    XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(skips), 2);
  } else {
    XEvent message = {};
    message.xclient.type = ClientMessage;
    message.xclient.window = id;
    message.xclient.message_type = state;
    message.xclient.format = 32;
    message.xclient.data.l[0] = 1;  // add
    message.xclient.data.l[1] = static_cast<long>(skips[0]);
    message.xclient.data.l[2] = static_cast<long>(skips[1]);
    message.xclient.data.l[3] = 1;  // from a normal application
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &message);
  }
  XFlush(display);
}

// ---- Focus.

// A window that is shown does not take the focus from another program's
// window, as a program in the background cannot take the foreground on the
// system these windows come from (so the session's keystroke still reaches
// the session program). Asks the X server itself: the window manager's note
// of the active window lags behind a program that has just focused its own
// window.
bool another_program_has_focus() {
  Display* display = qt_display();
  if (!display) return false;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const ::Window root = DefaultRootWindow(display);
  if (focus == None || focus == PointerRoot || focus == root) return false;

  // The focused window or the ancestor that the window manager manages (it
  // carries WM_STATE); none means the window manager's own window or one of
  // ours that it does not manage. Windows may vanish meanwhile: an error
  // means no program's window.
  const Atom wm_state = XInternAtom(display, "WM_STATE", False);
  XSync(display, False);
  x_error = false;
  auto* previous = XSetErrorHandler(note_x_error);
  ::Window client = 0;
  for (::Window w = focus; w != 0 && w != root && !x_error;) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, w, wm_state, 0, 0, False, AnyPropertyType, &type, &format,
                           &count, &left, &data) == Success &&
        type != None) {
      client = w;
    }
    if (data) XFree(data);
    if (client) break;
    ::Window up = 0, top = 0;
    ::Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, w, &top, &up, &children, &n)) break;
    if (children) XFree(children);
    w = up;
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  if (x_error || !client) return false;
  for (QWindow* mine : QGuiApplication::allWindows()) {
    if (mine->handle() && static_cast<::Window>(mine->winId()) == client) return false;
  }
  return true;
}

namespace {

// An error (the window is not viewable yet, or gone) leaves the focus as it is.
void set_input_focus(Display* own, QWidget& window, Time time) {
  XSync(own, False);
  x_error = false;
  auto* previous = XSetErrorHandler(note_x_error);
  XSetInputFocus(own, x_id(window), RevertToParent, time);
  XSync(own, False);
  XSetErrorHandler(previous);
}

}  // namespace

// The request carries the server's time from before the look at the focus,
// so the X server drops it if anybody has changed the focus since: a program
// that put up its window meanwhile keeps the focus. Taken whoever has it, the
// focus is asked for after Qt's own requests so far (the window's map or
// raise), at the time the server handles the request, so that no earlier
// change of the focus undoes it.
void take_focus(QWidget& window, bool whoever_has_it) {
  Display* own = own_display();
  if (!own) {
    if (whoever_has_it || !another_program_has_focus()) window.activateWindow();
    return;
  }
  if (whoever_has_it) {
    XSync(qt_display(), False);
    set_input_focus(own, window, CurrentTime);
    return;
  }
  static const ::Window stamp = [own] {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    return XCreateWindow(own, DefaultRootWindow(own), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                         CopyFromParent, CWEventMask, &attributes);
  }();
  static const Atom stamp_atom = XInternAtom(own, "_KIOSK_FOCUS_TIME", False);
  // The time now: that of the change of a property of our own.
  XChangeProperty(own, stamp, stamp_atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event{};
  XIfEvent(
      own, &event,
      [](Display*, XEvent* e, XPointer) -> Bool {
        return e->type == PropertyNotify && e->xproperty.window == stamp;
      },
      nullptr);
  if (!another_program_has_focus()) set_input_focus(own, window, event.xproperty.time);
  // Root events read while waiting for the stamp are handled now: the
  // connection's socket will not tell of them again.
  handle_events();
}

}  // namespace kiosk
