#pragma once
// The conversation with the X11 window manager: who gets the keyboard focus,
// which window stands above which, what the window manager may offer on a
// window (buttons, menu, taskbar). Does nothing where the display is not X11.

#include "platform/forms.h"

class QWidget;

namespace kiosk {

// Whether a window of another program has the keyboard focus now.
bool another_program_has_focus();

// Gives a window of ours the keyboard focus now, unless another program's
// window has it (also one that took it a moment ago); with `whoever_has_it`
// also then.
void take_focus(QWidget& window, bool whoever_has_it = false);

// Keeps a window off the taskbar and the pager; `mapped` tells whether it is
// on screen already.
void skip_taskbar(QWidget& window, bool mapped);

// Tells any window manager what the design allows: _MOTIF_WM_HINTS with the
// decorations (title, border, menu, buttons) and the functions (move, resize,
// minimize, maximize, close).
void set_motif_hints(QWidget& window, const FormDesign& design);

// A window whose design has a title bar but no control box is drawn whole by
// the host (title bar and border included) and kept out of the window
// manager's hands: see window_manager.cpp for why. While it is kept above,
// it is raised again whenever a window of the window manager comes over it.
bool drawn_by_host(const FormDesign& design);
void keep_above(QWidget& window);
void stop_keeping_above(QWidget& window);

}  // namespace kiosk
