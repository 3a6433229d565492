// Another program's unmanaged (override-redirect) window, as a screen saver,
// a video player's full screen or a menu puts up: no window manager places or
// stacks it. Green, titled "unmanaged", mapped at X, Y with size W x H; a
// width or height of 0 takes the screen's. Runs until killed.
//
//   unmanaged_window [--react | --loop] X Y W H
//
// Without a mode it is mapped once and left alone. --react raises it again
// whenever anything covers a part of it (a screen saver that insists on
// staying on top); --loop raises it in a tight loop, each raise waiting only
// for the server's answer.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* mode = argc == 6 ? argv[1] : "";
  const bool react = std::strcmp(mode, "--react") == 0;
  const bool loop = std::strcmp(mode, "--loop") == 0;
  if (!((argc == 5) || (argc == 6 && (react || loop)))) {
    std::fprintf(stderr, "usage: %s [--react | --loop] X Y W H\n", argv[0]);
    return 2;
  }
  char** place = argv + argc - 4;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "unmanaged_window: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  int width = std::atoi(place[2]), height = std::atoi(place[3]);
  if (width <= 0) width = DisplayWidth(display, screen);
  if (height <= 0) height = DisplayHeight(display, screen);

  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0x00FF00;  // 24-bit TrueColor
  attributes.event_mask = VisibilityChangeMask;
  const Window window = XCreateWindow(
      display, RootWindow(display, screen), std::atoi(place[0]), std::atoi(place[1]),
      static_cast<unsigned>(width), static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
      CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XStoreName(display, window, "unmanaged");
  XMapRaised(display, window);
  XSync(display, False);

  for (;;) {
    if (loop) {
      XRaiseWindow(display, window);
      XSync(display, False);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (react && event.type == VisibilityNotify &&
        event.xvisibility.state != VisibilityUnobscured) {
      XRaiseWindow(display, window);
      XFlush(display);
    }
  }
}
