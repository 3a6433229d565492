#include "platform/qt/dialler.h"

#include <QString>

// X11 after Qt: its macros (None, Bool, Status...) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kiosk {

namespace {

// A window can vanish while the tree is walked; its errors mean "no match".
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

struct Atoms {
  Atom net_wm_name, utf8_string, wm_state;
};

bool has_property(Display* d, Window w, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int rc = XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &type, &format, &count,
                              &after, &data);
  if (data) XFree(data);
  return rc == Success && type != None;
}

bool title_matches(Display* d, Window w, const Atoms& atoms, const QString& wanted) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, atoms.net_wm_name, 0, 4096, False, atoms.utf8_string, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    QString name =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    XFree(data);
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return true;
  }
  XTextProperty text{};
  if (XGetTextProperty(d, w, &text, XA_WM_NAME) && text.value) {
    const char* bytes = reinterpret_cast<const char*>(text.value);
    auto size = static_cast<qsizetype>(text.nitems);
    QString name = text.encoding == XA_STRING ? QString::fromLatin1(bytes, size)
                                              : QString::fromUtf8(bytes, size);
    XFree(text.value);
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Top-level windows are the root's children, or under a window manager the
// client windows (those with WM_STATE) inside its frames.
bool search(Display* d, Window parent, const Atoms& atoms, const QString& wanted, int depth) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &count)) return false;
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) {
    Window w = children[i];
    found =
        title_matches(d, w, atoms, wanted) || (depth < 4 && !has_property(d, w, atoms.wm_state) &&
                                               search(d, w, atoms, wanted, depth + 1));
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

QtDialler::~QtDialler() {
  if (display_) XCloseDisplay(display_);
}

bool QtDialler::find_window(const std::string& title) {
  if (!display_) display_ = XOpenDisplay(nullptr);
  if (!display_) return false;
  const Atoms atoms{XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False),
                    XInternAtom(display_, "WM_STATE", False)};
  auto previous = XSetErrorHandler(ignore_x_error);
  bool found =
      search(display_, DefaultRootWindow(display_), atoms, QString::fromStdString(title), 0);
  XSync(display_, False);
  XSetErrorHandler(previous);
  return found;
}

}  // namespace kiosk
