// What a person sees on the X display, for the end-to-end tests.
//
//   x_windows list          one line per window that has a title:
//                           ID VIEWABLE ABOVE FOCUSED X Y WIDTH HEIGHT STACK TITLE
//                           (flags 0/1; X, Y of the window on the screen; STACK is
//                           the stacking position of its top-level frame, higher is
//                           nearer the viewer)
//   x_windows close TITLE   asks every window titled TITLE to close, as its close
//                           box would (WM_DELETE_WINDOW); exit 1 when none has it
//   x_windows close-id ID   the same for the one titled window ID (as listed)
//   x_windows kill-client ID  closes the X connection of the program that owns the
//                           titled window ID (XKillClient, as xkill does)
//   x_windows pixel X Y     the colour on screen at X, Y as RRGGBB in hexadecimal
//   x_windows wm ID         what the window manager makes of window ID, one line each:
//                           "managed 0|1" (it carries WM_STATE), "frame L R T B" or
//                           "frame none" (_NET_FRAME_EXTENTS), "actions NAME..."
//                           (_NET_WM_ALLOWED_ACTIONS), "state NAME..." (_NET_WM_STATE)
//   x_windows key COMBO     types a key through XTest into whatever has the focus,
//                           modifiers first: "alt+F4", "alt+Tab", "y"
//   x_windows region X Y W H  the colours of a W x H box, row by row, one RRGGBB a line
//   x_windows click X Y     moves the pointer to X, Y and clicks the left button, through XTest

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

Display* g_display = nullptr;

// Windows may vanish while they are looked at; that is no error here.
int ignore_error(Display*, XErrorEvent*) { return 0; }

std::string title_of(Window w) {
  Atom utf8 = XInternAtom(g_display, "UTF8_STRING", False);
  Atom net_name = XInternAtom(g_display, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(g_display, w, net_name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    std::string title(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (type == utf8) return title;
  }
  char* name = nullptr;
  if (XFetchName(g_display, w, &name) && name != nullptr) {
    std::string title = name;
    XFree(name);
    return title;
  }
  return {};
}

bool has_title(Window w) {
  Atom net_name = XInternAtom(g_display, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(g_display, w, net_name, 0, 0, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success) {
    if (data != nullptr) XFree(data);
    if (type != None) return true;
  }
  if (XGetWindowProperty(g_display, w, XA_WM_NAME, 0, 0, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success) {
    if (data != nullptr) XFree(data);
    if (type != None) return true;
  }
  return false;
}

bool has_state(Window w, const char* state) {
  Atom net_state = XInternAtom(g_display, "_NET_WM_STATE", False);
  Atom wanted = XInternAtom(g_display, state, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(g_display, w, net_state, 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == wanted;
    XFree(data);
  }
  return found;
}

std::vector<Window> children_of(Window w) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (XQueryTree(g_display, w, &root, &parent, &kids, &n) && kids != nullptr) {
    out.assign(kids, kids + n);  // bottom to top
    XFree(kids);
  }
  return out;
}

struct Found {
  Window window;
  int stack;
};

void collect(Window w, int stack, std::vector<Found>& out) {
  if (has_title(w)) out.push_back({w, stack});
  for (Window child : children_of(w)) collect(child, stack, out);
}

std::vector<Found> titled_windows() {
  std::vector<Found> out;
  std::vector<Window> top = children_of(DefaultRootWindow(g_display));
  for (size_t i = 0; i < top.size(); ++i) collect(top[i], static_cast<int>(i), out);
  return out;
}

bool is_ancestor_or_self(Window ancestor, Window w) {
  Window root = DefaultRootWindow(g_display);
  while (w != 0 && w != root) {
    if (w == ancestor) return true;
    Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(g_display, w, &r, &parent, &kids, &n)) return false;
    if (kids != nullptr) XFree(kids);
    w = parent;
  }
  return false;
}

int list() {
  // Nobody changes the screen while it is read: one consistent picture.
  XGrabServer(g_display);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(g_display, &focus, &revert);
  for (const Found& f : titled_windows()) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(g_display, f.window, &attributes)) continue;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(g_display, f.window, DefaultRootWindow(g_display), 0, 0, &x, &y, &child);
    bool focused = focus != None && focus != PointerRoot && is_ancestor_or_self(f.window, focus);
    std::printf("0x%lx %d %d %d %d %d %d %d %d %s\n", f.window,
                attributes.map_state == IsViewable ? 1 : 0,
                has_state(f.window, "_NET_WM_STATE_ABOVE") ? 1 : 0, focused ? 1 : 0, x, y,
                attributes.width, attributes.height, f.stack, title_of(f.window).c_str());
  }
  XUngrabServer(g_display);
  XSync(g_display, False);
  return 0;
}

void send_close(Window w) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(g_display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(g_display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(g_display, w, False, NoEventMask, &event);
}

int close_titled(const std::string& title) {
  int sent = 0;
  for (const Found& f : titled_windows()) {
    if (title_of(f.window) != title) continue;
    send_close(f.window);
    ++sent;
  }
  XSync(g_display, False);
  return sent > 0 ? 0 : 1;
}

int close_id(const std::string& id) {
  char* end = nullptr;
  const unsigned long wanted = std::strtoul(id.c_str(), &end, 0);
  if (end == id.c_str() || *end != 0) return 2;
  int sent = 0;
  for (const Found& f : titled_windows()) {
    if (f.window != wanted) continue;
    send_close(f.window);
    ++sent;
  }
  XSync(g_display, False);
  return sent > 0 ? 0 : 1;
}

int kill_client(const std::string& id) {
  char* end = nullptr;
  const unsigned long wanted = std::strtoul(id.c_str(), &end, 0);
  if (end == id.c_str() || *end != 0) return 2;
  for (const Found& f : titled_windows()) {
    if (f.window != wanted) continue;
    XKillClient(g_display, f.window);
    XSync(g_display, False);
    return 0;
  }
  return 1;
}

int pixel(int x, int y) {
  XImage* image =
      XGetImage(g_display, DefaultRootWindow(g_display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  unsigned long value = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  // 24-bit TrueColor: red, green, blue from high to low.
  std::printf("%06lx\n", value & 0xFFFFFF);
  return 0;
}

// The atoms of a property, by name; `present` tells whether it exists.
std::vector<std::string> atom_names(Window w, const char* property, bool* present = nullptr) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> names;
  if (XGetWindowProperty(g_display, w, XInternAtom(g_display, property, False), 0, 256, False,
                         XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(g_display, atoms[i]);
      if (name != nullptr) {
        names.emplace_back(name);
        XFree(name);
      }
    }
    XFree(data);
  }
  if (present != nullptr) *present = type != None;
  return names;
}

int window_manager_view(const std::string& id) {
  char* end = nullptr;
  const Window w = std::strtoul(id.c_str(), &end, 0);
  if (end == id.c_str() || *end != 0) return 2;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool managed =
      XGetWindowProperty(g_display, w, XInternAtom(g_display, "WM_STATE", False), 0, 2, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      type != None;
  if (data != nullptr) XFree(data);
  std::printf("managed %d\n", managed ? 1 : 0);
  data = nullptr;
  if (XGetWindowProperty(g_display, w, XInternAtom(g_display, "_NET_FRAME_EXTENTS", False), 0, 4,
                         False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && count == 4) {
    const long* e = reinterpret_cast<const long*>(data);
    std::printf("frame %ld %ld %ld %ld\n", e[0], e[1], e[2], e[3]);
  } else {
    std::printf("frame none\n");
  }
  if (data != nullptr) XFree(data);
  for (const char* property : {"_NET_WM_ALLOWED_ACTIONS", "_NET_WM_STATE"}) {
    std::printf("%s", property == std::string("_NET_WM_STATE") ? "state" : "actions");
    for (const std::string& name : atom_names(w, property)) std::printf(" %s", name.c_str());
    std::printf("\n");
  }
  return 0;
}

int region(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return 1;
  XImage* image =
      XGetImage(g_display, DefaultRootWindow(g_display), x, y, static_cast<unsigned>(width),
                static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      std::printf("%06lx\n", XGetPixel(image, column, row) & 0xFFFFFF);
  XDestroyImage(image);
  return 0;
}

int type_key(const std::string& combo) {
  std::vector<KeyCode> codes;
  size_t start = 0;
  while (start <= combo.size()) {
    size_t plus = combo.find('+', start);
    if (plus == std::string::npos) plus = combo.size();
    std::string name = combo.substr(start, plus - start);
    if (name == "alt") name = "Alt_L";
    if (name == "ctrl") name = "Control_L";
    if (name == "shift") name = "Shift_L";
    const KeySym sym = XStringToKeysym(name.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(g_display, sym);
    if (code == 0) {
      std::fprintf(stderr, "x_windows: no key %s\n", name.c_str());
      return 2;
    }
    codes.push_back(code);
    start = plus + 1;
  }
  for (KeyCode code : codes) XTestFakeKeyEvent(g_display, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it)
    XTestFakeKeyEvent(g_display, *it, False, CurrentTime);
  XSync(g_display, False);
  return 0;
}

int click(int x, int y) {
  XTestFakeMotionEvent(g_display, -1, x, y, CurrentTime);
  XSync(g_display, False);
  usleep(100000);
  XTestFakeButtonEvent(g_display, 1, True, CurrentTime);
  XSync(g_display, False);
  usleep(100000);
  XTestFakeButtonEvent(g_display, 1, False, CurrentTime);
  XSync(g_display, False);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  g_display = XOpenDisplay(nullptr);
  if (g_display == nullptr) {
    std::fprintf(stderr, "x_windows: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(ignore_error);
  std::string command = argc > 1 ? argv[1] : "";
  int status = 2;
  if (command == "list" && argc == 2) {
    status = list();
  } else if (command == "close" && argc == 3) {
    status = close_titled(argv[2]);
  } else if (command == "close-id" && argc == 3) {
    status = close_id(argv[2]);
  } else if (command == "kill-client" && argc == 3) {
    status = kill_client(argv[2]);
  } else if (command == "wm" && argc == 3) {
    status = window_manager_view(argv[2]);
  } else if (command == "key" && argc == 3) {
    status = type_key(argv[2]);
  } else if (command == "pixel" && argc == 4) {
    status = pixel(std::atoi(argv[2]), std::atoi(argv[3]));
  } else if (command == "click" && argc == 4) {
    status = click(std::atoi(argv[2]), std::atoi(argv[3]));
  } else if (command == "region" && argc == 6) {
    status = region(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  } else {
    std::fprintf(stderr,
                 "usage: %s list | close TITLE | close-id ID | kill-client ID | pixel X Y | region "
                 "X Y W H | wm ID | "
                 "key COMBO | click X Y\n",
                 argv[0]);
  }
  XCloseDisplay(g_display);
  return status;
}
