#pragma once
// The kiosk's one connection to the X server, opened once, with the atoms it
// uses interned once; the error trap for requests that may fail; the search
// for client windows by WM_STATE. The window keeper, the keystroke and the
// dialler's window search speak X through it.
//
// No X11 header here: its macros (None, Bool, Status...) clash with Qt's
// names. Windows and atoms are XIDs, unsigned long as in Xlib.

#include <functional>

struct _XDisplay;

namespace kiosk {

class X11 {
 public:
  using Id = unsigned long;  // an XID: a window or an atom

  struct Atoms {
    Id net_wm_name = 0, utf8_string = 0, wm_state = 0, motif_wm_hints = 0, net_wm_state = 0,
       skip_taskbar = 0, skip_pager = 0, focus_time = 0;
  };

  // Opens the connection on Qt's display, or, where Qt does not draw on X11,
  // on $DISPLAY (the keystroke and the window search still need one there).
  // Needs the QApplication to exist. Installs no I/O error handler: a broken
  // connection is the end watch's to handle, like Qt's.
  X11();
  ~X11();
  X11(const X11&) = delete;
  X11& operator=(const X11&) = delete;

  // Whether an X display can be opened at $DISPLAY: the start-up check,
  // before Qt exists.
  static bool display_exists();

  // The kiosk's own connection, whose events nobody else reads; nullptr
  // when no X display could be opened.
  _XDisplay* display() const { return display_; }
  // Qt's connection; nullptr when Qt does not draw on X11.
  _XDisplay* qt_display() const { return qt_display_; }
  const Atoms& atoms() const { return atoms_; }

  // The client window that `window` belongs to on `display`: itself or its
  // nearest ancestor that carries WM_STATE. 0 when there is none (a window
  // manager's own window, or an unmanaged one) or the window vanished.
  Id client_of(_XDisplay* display, Id window) const;

  // Whether `matches` holds for a top-level window on the own connection:
  // the root's children, or under a window manager the client windows
  // (those with WM_STATE) inside its frames. Stops at the first match;
  // windows that vanish meanwhile are passed over.
  bool any_top_level(const std::function<bool(Id)>& matches) const;

  // The window keeper reads the own connection's events when its socket
  // tells of them; those that a reply to the keystroke or the window search
  // read in meanwhile wait in Xlib's queue, of which the socket no longer
  // tells. `handler` is run for them after such requests (none: nullptr).
  void on_queued_events(std::function<void()> handler) { queued_events_ = std::move(handler); }
  void hand_on_queued_events() const;

 private:
  bool any_below(Id parent, const std::function<bool(Id)>& matches, int depth) const;
  bool is_client(_XDisplay* display, Id window) const;

  _XDisplay* qt_display_ = nullptr;
  _XDisplay* display_ = nullptr;
  Atoms atoms_;
  std::function<void()> queued_events_;
};

// Catches the errors of the requests made on one connection while it lives,
// where a window may vanish at any moment. The connection is synced first,
// so that earlier requests' errors are not counted, and again at the end.
// Its state is its own, found through the thread that runs it: traps on
// several threads, or nested on one, do not mix. Errors that no trap of the
// thread catches go to the handler that was there before (Qt's ignores them).
class XErrorTrap {
 public:
  explicit XErrorTrap(_XDisplay* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Syncs, then tells whether any request since the trap was set failed.
  bool failed();

 private:
  friend struct XErrorTrapAccess;
  _XDisplay* display_;
  XErrorTrap* outer_;
  bool failed_ = false;
};

}  // namespace kiosk
