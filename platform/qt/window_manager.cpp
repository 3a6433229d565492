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
// Minimized, such a window leaves its taskbar button (taskbar_button.h),
// which is kept above in the same way.
// Any window manager, or none, behaves the same; the kiosk's own openbox
// configuration (desktop/openbox-rc.xml) only removes the key bindings and
// menus that act on the managed windows.
//
// The raising watches the root window's children on the kiosk's own X
// connection (see x11.h), whose events Qt never reads. Another program's
// override-redirect window (a screen saver, a video player's full screen) is
// no window manager's, so none stacks it: the host raises its windows above
// one that overlaps them and covers at least a quarter of the screen;
// smaller ones (menus, tooltips, pop-ups) stay above. Raises come at most
// every 100 ms, so a program that raises its window again and again cannot
// make the kiosk spin; against one that raises itself the moment anything
// covers it, no X client stays on top, and the timer is then seen only
// between its raises.

#include "platform/qt/window_manager.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

// X11 after every Qt header: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kiosk {

namespace {

::Window x_id(QWidget& window) { return static_cast<::Window>(window.winId()); }

// At most one raise in this time, so that a program that raises its window
// again whenever ours comes over it cannot make the kiosk spin.
constexpr auto kRaiseGap = std::chrono::milliseconds(100);

struct Box {
  int x, y, width, height;
  bool overlaps(const Box& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};

}  // namespace

bool drawn_by_host(const FormDesign& d) { return d.border != BorderStyle::none && !d.close_box; }

WindowKeeper::WindowKeeper(X11& x11) : x11_(x11) {}

WindowKeeper::~WindowKeeper() {
  x11_.on_queued_events(nullptr);
  Display* display = own();
  if (!display) return;
  if (root_events_) XSelectInput(display, DefaultRootWindow(display), NoEventMask);
  root_events_.reset();
  if (stamp_) XDestroyWindow(display, stamp_);
  XFlush(display);
}

Display* WindowKeeper::own() const { return x11_.qt_display() ? x11_.display() : nullptr; }

// ---- Keeping windows above.

bool WindowKeeper::is_kept(X11::Id id) const {
  return std::any_of(kept_.begin(), kept_.end(),
                     [id](const QPointer<QWidget>& w) { return w && x_id(*w) == id; });
}

// Whether an unmanaged window of another program stands above a kept window
// that it overlaps and covers at least a quarter of the screen. Smaller ones
// (menus, tooltips, pop-ups) are left above.
bool WindowKeeper::covered_by_unmanaged() {
  Display* display = own();
  const ::Window root = DefaultRootWindow(display);
  const long screen_area = long{DisplayWidth(display, DefaultScreen(display))} *
                           DisplayHeight(display, DefaultScreen(display));
  ::Window top = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  const XErrorTrap trap(display);
  bool covered = false;
  std::vector<Box> ours;  // kept windows met so far, from the bottom up
  if (XQueryTree(display, root, &top, &parent, &children, &n)) {
    // Only what lies above the lowest kept window can cover one.
    unsigned int i = 0;
    while (i < n && !is_kept(children[i])) ++i;
    for (; i < n && !covered; ++i) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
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
  return covered;
}

void WindowKeeper::raise_kept() {
  Display* display = own();
  kept_.erase(std::remove(kept_.begin(), kept_.end(), nullptr), kept_.end());
  for (const QPointer<QWidget>& w : kept_) {
    if (w->isVisible()) XRaiseWindow(display, x_id(*w));
  }
  XFlush(display);
}

// Raises the kept windows now, or once the gap since the last raise has
// passed; `unless_clear` first looks whether an unmanaged window covers them.
void WindowKeeper::raise_soon(bool unless_clear) {
  using Clock = std::chrono::steady_clock;
  if (!own()) return;
  auto raise = [this] {
    const bool check = pending_check_;
    raise_pending_ = false;
    pending_check_ = true;
    if (check && !covered_by_unmanaged()) return;
    last_raise_ = Clock::now();
    raise_kept();
  };
  pending_check_ = pending_check_ && unless_clear;
  if (raise_pending_) return;
  raise_pending_ = true;
  const auto wait = last_raise_ + kRaiseGap - Clock::now();
  if (wait <= Clock::duration::zero()) return raise();
  if (!raise_timer_) {
    raise_timer_ = std::make_unique<QTimer>();
    raise_timer_->setSingleShot(true);
    QObject::connect(raise_timer_.get(), &QTimer::timeout, raise);
  }
  raise_timer_->start(std::chrono::ceil<std::chrono::milliseconds>(wait));
}

// Handles what the root window's children did since the last look: a window
// of the window manager restacks ours; an unmanaged one may cover them.
void WindowKeeper::handle_events() {
  Display* display = own();
  if (!display) return;
  bool managed = false, unmanaged = false;
  while (XPending(display) > 0) {
    XEvent event{};
    XNextEvent(display, &event);
    if (event.type == ConfigureNotify && !is_kept(event.xconfigure.window))
      (event.xconfigure.override_redirect ? unmanaged : managed) = true;
    if (event.type == MapNotify && !is_kept(event.xmap.window))
      (event.xmap.override_redirect ? unmanaged : managed) = true;
  }
  if (managed || unmanaged) raise_soon(!managed);
}

void WindowKeeper::watch_root() {
  Display* display = own();
  if (root_events_ || !display) return;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XFlush(display);
  root_events_ =
      std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
  QObject::connect(root_events_.get(), &QSocketNotifier::activated, [this] { handle_events(); });
  x11_.on_queued_events([this] { handle_events(); });
}

void WindowKeeper::keep_above(QWidget& window) {
  if (!own()) return;
  watch_root();
  if (std::find(kept_.begin(), kept_.end(), &window) == kept_.end()) kept_.emplace_back(&window);
  raise_kept();
}

void WindowKeeper::stop_keeping_above(QWidget& window) {
  kept_.erase(std::remove(kept_.begin(), kept_.end(), &window), kept_.end());
}

// ---- Decorations and functions.

void WindowKeeper::set_motif_hints(QWidget& window, const FormDesign& d) {
  Display* display = x11_.qt_display();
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
  const Atom atom = x11_.atoms().motif_wm_hints;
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
void WindowKeeper::skip_taskbar(QWidget& window, bool mapped) {
  Display* display = x11_.qt_display();
  if (!display) return;  // no X11: nothing to mark
  const ::Window id = x_id(window);
  const Atom state = x11_.atoms().net_wm_state;
  Atom skips[] = {x11_.atoms().skip_taskbar, x11_.atoms().skip_pager};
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
bool WindowKeeper::another_program_has_focus() {
  Display* display = x11_.qt_display();
  if (!display) return false;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const ::Window root = DefaultRootWindow(display);
  if (focus == None || focus == PointerRoot || focus == root) return false;

  // The window that the window manager manages; none means the window
  // manager's own window or one of ours that it does not manage.
  const ::Window client = x11_.client_of(display, focus);
  if (!client) return false;
  for (QWindow* mine : QGuiApplication::allWindows()) {
    if (mine->handle() && static_cast<::Window>(mine->winId()) == client) return false;
  }
  return true;
}

// An error (the window is not viewable yet, or gone) leaves the focus as it is.
void WindowKeeper::set_input_focus(QWidget& window, unsigned long time) {
  const XErrorTrap trap(own());
  XSetInputFocus(own(), x_id(window), RevertToParent, time);
}

// The request carries the server's time from before the look at the focus,
// so the X server drops it if anybody has changed the focus since: a program
// that put up its window meanwhile keeps the focus. Taken whoever has it, the
// focus is asked for after Qt's own requests so far (the window's map or
// raise), at the time the server handles the request, so that no earlier
// change of the focus undoes it.
void WindowKeeper::take_focus(QWidget& window, bool whoever_has_it) {
  Display* display = own();
  if (!display) {
    if (whoever_has_it || !another_program_has_focus()) window.activateWindow();
    return;
  }
  if (whoever_has_it) {
    XSync(x11_.qt_display(), False);
    set_input_focus(window, CurrentTime);
    return;
  }
  if (!stamp_) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    stamp_ = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent,
                           InputOnly, CopyFromParent, CWEventMask, &attributes);
  }
  // The time now: that of the change of a property of our own.
  XChangeProperty(display, stamp_, x11_.atoms().focus_time, XA_STRING, 8, PropModeAppend, nullptr,
                  0);
  XEvent event{};
  XIfEvent(
      display, &event,
      [](Display*, XEvent* e, XPointer stamp) -> Bool {
        return e->type == PropertyNotify &&
               e->xproperty.window == *reinterpret_cast<::Window*>(stamp);
      },
      reinterpret_cast<XPointer>(&stamp_));
  if (!another_program_has_focus()) set_input_focus(window, event.xproperty.time);
  // Root events read while waiting for the stamp are handled now: the
  // connection's socket will not tell of them again.
  handle_events();
}

}  // namespace kiosk
