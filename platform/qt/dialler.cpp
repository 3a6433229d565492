/*
 * Answers whether any top-level window on the X server has a given title, compared whole and
 * without regard to case. find_window hands each top-level window of the shared X11 connection to
 * title_matches, which tries the UTF-8 _NET_WM_NAME property first and falls back to the older
 * WM_NAME.
 */
#include "platform/qt/dialler.h"

#include <QString>

// X11 after Qt: its macros (None, Bool, Status...) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kiosk {

namespace {

bool title_matches(Display* d, Window w, Atom net_wm_name, Atom utf8_string,
                   const QString& wanted) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length 4096 counts 32-bit units, so a title of up to 16 KiB is read.
  if (XGetWindowProperty(d, w, net_wm_name, 0, 4096, False, utf8_string, &type, &format, &count,
                         &after, &data) == Success &&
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
    // WM_NAME in STRING encoding is Latin-1; any other encoding is taken as UTF-8.
    QString name = text.encoding == XA_STRING ? QString::fromLatin1(bytes, size)
                                              : QString::fromUtf8(bytes, size);
    XFree(text.value);
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

bool QtDialler::find_window(const std::string& title) {
  Display* display = x11_.display();
  if (!display) return false;
  const QString wanted = QString::fromStdString(title);
  const X11::Atoms& atoms = x11_.atoms();
  return x11_.any_top_level([&](X11::Id w) {
    return title_matches(display, w, atoms.net_wm_name, atoms.utf8_string, wanted);
  });
}

}  // namespace kiosk
