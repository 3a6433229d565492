// Sets and shows the keyboard state of the X display, for the tests: which
// of the configured layouts is in use and whether Caps Lock is on.
//
//   keyboard_state [GROUP on|off]
//
// Prints the state afterwards as "group G caps on|off".

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 1 && argc != 3) {
    std::fprintf(stderr, "usage: %s [GROUP on|off]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "keyboard_state: cannot open the display\n");
    return 1;
  }
  if (argc == 3) {
    XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(std::atoi(argv[1])));
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask,
                     std::strcmp(argv[2], "on") == 0 ? LockMask : 0);
    XSync(display, False);
  }
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  std::printf("group %d caps %s\n", state.locked_group,
              (state.locked_mods & LockMask) != 0 ? "on" : "off");
  XCloseDisplay(display);
  return 0;
}
