// Stand-in for the customer's session program in the end-to-end tests: opens
// a plain white window that covers the screen, takes the keyboard focus and
// appends every character typed into it to FILE. Runs until killed.
//
// A program started with the focus gets it at once on the original platform.
// Here the window manager may still be handling the activation of a window
// shown just before this one started; so for its first seconds the catcher
// takes the focus back whenever it loses it.
//
// With --full-screen it asks the window manager for the full-screen state
// (_NET_WM_STATE_FULLSCREEN), as a browser in kiosk mode does. With --title
// its window bears that title instead of "key catcher" (a dialler's
// "Connected To ..." window that holds the focus).
//
//   key_catcher [--full-screen] [--title TITLE] FILE

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  bool full_screen = false;
  const char* title = "key catcher";
  int arg = 1;
  for (; arg < argc - 1; ++arg) {
    if (std::strcmp(argv[arg], "--full-screen") == 0) {
      full_screen = true;
    } else if (std::strcmp(argv[arg], "--title") == 0 && arg + 2 < argc) {
      title = argv[++arg];
    } else {
      break;
    }
  }
  if (arg != argc - 1) {
    std::fprintf(stderr, "usage: %s [--full-screen] [--title TITLE] FILE\n", argv[0]);
    return 2;
  }
  const char* file = argv[arg];
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "key_catcher: cannot open the display\n");
    return 1;
  }
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                      static_cast<unsigned>(DisplayWidth(display, screen)),
                                      static_cast<unsigned>(DisplayHeight(display, screen)), 0,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, title);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(display, window, &hints);
  if (full_screen) {
    Atom state = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&state), 1);
  }
  XSelectInput(display, window, KeyPressMask | StructureNotifyMask | FocusChangeMask);
  XMapWindow(display, window);

  using Clock = std::chrono::steady_clock;
  Clock::time_point mapped{};
  bool is_mapped = false;
  auto take_focus = [&] {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XFlush(display);
  };
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) {
      is_mapped = true;
      mapped = Clock::now();
      take_focus();
    } else if (event.type == FocusOut && is_mapped && event.xfocus.mode == NotifyNormal &&
               Clock::now() - mapped < std::chrono::seconds(3)) {
      take_focus();
    } else if (event.type == KeyPress) {
      char text[32];
      KeySym keysym = 0;
      int n = XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
      if (n > 0) {
        int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
          ssize_t written = write(fd, text, static_cast<size_t>(n));
          (void)written;
          close(fd);
        }
      }
    }
  }
}
