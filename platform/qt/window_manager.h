#pragma once
// The conversation with the X11 window manager: who gets the keyboard focus,
// which window stands above which, what the window manager may offer on a
// window (buttons, menu, taskbar). Does nothing where Qt does not draw on X11.

#include <QPointer>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/forms.h"
#include "platform/qt/x11.h"

class QSocketNotifier;
class QTimer;
class QWidget;

namespace kiosk {

// A window whose design has a title bar but no control box is drawn whole by
// the host (title bar and border included) and kept out of the window
// manager's hands: see window_manager.cpp for why.
bool drawn_by_host(const FormDesign& design);

class WindowKeeper {
 public:
  explicit WindowKeeper(X11& x11);
  ~WindowKeeper();
  WindowKeeper(const WindowKeeper&) = delete;
  WindowKeeper& operator=(const WindowKeeper&) = delete;

  // Whether a window of another program has the keyboard focus now.
  bool another_program_has_focus();

  // Gives a window of ours the keyboard focus now, unless another program's
  // window has it (also one that took it a moment ago); with `whoever_has_it`
  // also then.
  void take_focus(QWidget& window, bool whoever_has_it = false);

  // Keeps a window off the taskbar and the pager; `mapped` tells whether it
  // is on screen already.
  void skip_taskbar(QWidget& window, bool mapped);

  // Tells any window manager what the design allows: _MOTIF_WM_HINTS with
  // the decorations (title, border, menu, buttons) and the functions (move,
  // resize, minimize, maximize, close).
  void set_motif_hints(QWidget& window, const FormDesign& design);

  // While a window drawn by the host is kept above, it is raised again
  // whenever a window of the window manager comes over it.
  void keep_above(QWidget& window);
  void stop_keeping_above(QWidget& window);

 private:
  // The own connection, for windows of Qt's; nullptr where Qt does not draw on X11.
  _XDisplay* own() const;
  bool is_kept(X11::Id window) const;
  bool covered_by_unmanaged();
  void raise_kept();
  void raise_soon(bool unless_clear);
  void handle_events();
  void watch_root();
  void set_input_focus(QWidget& window, unsigned long time);

  X11& x11_;
  std::vector<QPointer<QWidget>> kept_;
  std::chrono::steady_clock::time_point last_raise_{};
  bool raise_pending_ = false, pending_check_ = true;
  std::unique_ptr<QTimer> raise_timer_;
  std::unique_ptr<QSocketNotifier> root_events_;
  X11::Id stamp_ = 0;  // a window of our own whose property changes tell the server's time
};

}  // namespace kiosk
